#pragma once

#include "app/UserInterface.h"

namespace pellow {

// The process in application mode: the Qt application, the start-up sequence
// (PellowApplication), the instance channel served, then the event loop.
// Returns the exit status.
int runApplication(int argc, char **argv, const UserInterfaceFactory &makeUserInterface);

} // namespace pellow
