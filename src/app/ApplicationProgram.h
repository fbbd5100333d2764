#pragma once

namespace pellow {

// Replaces this process with the application program (pellow-app), found
// beside the executable (the build tree) or in ../lib/pellow/ next to the
// executable's real folder (an installed tree), with the arguments
// unchanged. Returns only when none could be started, after saying so on
// standard error, with a failure status.
int execApplicationProgram(char **argv);

} // namespace pellow
