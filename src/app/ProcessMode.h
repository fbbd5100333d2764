#pragma once

namespace pellow {

// With the worker flag as the first argument: runs one worker command,
// flushes both streams and ends the process with its status. Otherwise returns.
void runWorkerIfRequested(int argc, char **argv);

// Application mode: the start-up sequence, then the event loop. Returns 0.
int runApplication(int argc, char **argv);

} // namespace pellow
