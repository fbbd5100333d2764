#pragma once

#include "app/UserInterface.h"

namespace pellow {

// Application mode: the start-up sequence, which makes the user interface
// with makeUserInterface, then the event loop. Returns 0.
int runApplication(int argc, char **argv, const UserInterfaceFactory &makeUserInterface);

} // namespace pellow
