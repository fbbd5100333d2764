#pragma once

namespace pellow {

// Loads the application module from beside the executable (the build tree)
// or from ../lib/pellow/ next to the executable's real folder (an installed
// tree) and runs it with the arguments unchanged. Says so on standard error
// and returns a failure status when no module can be loaded.
int runApplicationModule(int argc, char **argv);

} // namespace pellow
