#pragma once

namespace pellow {

// Application mode: the start-up sequence, then the event loop. Returns 0.
int runApplication(int argc, char **argv);

} // namespace pellow
