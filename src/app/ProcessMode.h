#pragma once

namespace pellow {

// With the worker flag as the first argument: runs one worker command,
// flushes both streams and ends the process with its status. Otherwise
// returns, having loaded nothing.
void runWorkerIfRequested(int argc, char **argv);

} // namespace pellow
