#include "app/ApplicationEntry.h"

#include "app/Application.h"
#include "ui/AppDelegate.h"

// The module binds the top layer, the user interface, to application mode.
extern "C" __attribute__((visibility("default"))) int pellow_run_application(int argc, char **argv)
{
    return pellow::runApplication(argc, argv, pellow::ui::makeAppDelegate);
}
