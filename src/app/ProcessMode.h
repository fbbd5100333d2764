#pragma once

#include "app/UserInterface.h"

namespace pellow {

// With the worker flag as the first argument: runs one worker command,
// flushes both streams and ends the process with its status. Otherwise returns.
void runWorkerIfRequested(int argc, char **argv);

// Application mode: the start-up sequence, which makes the user interface
// with makeUserInterface, then the event loop. Returns 0.
int runApplication(int argc, char **argv, const UserInterfaceFactory &makeUserInterface);

} // namespace pellow
