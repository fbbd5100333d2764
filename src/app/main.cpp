#include "app/ApplicationModule.h"
#include "app/ProcessMode.h"

// The mode is decided before anything else is loaded: the worker is this
// small executable alone; the application is a module loaded after.
int main(int argc, char **argv)
{
    pellow::runWorkerIfRequested(argc, argv);
    return pellow::runApplicationModule(argc, argv);
}
