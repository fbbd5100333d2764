/*
 * Gives worker mode the first chance, then runs the application.
 */
#include "app/ProcessMode.h"
#include "ui/AppDelegate.h"

int main(int argc, char **argv)
{
    pellow::runWorkerIfRequested(argc, argv);
    return pellow::runApplication(argc, argv, pellow::ui::makeAppDelegate);
}
