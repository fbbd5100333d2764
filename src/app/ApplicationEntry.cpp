/*
 * Exports the application's start under an unmangled name for dlsym.
 */
#include "ApplicationEntry.h"

#include "Application.h"

extern "C" __attribute__((visibility("default"))) int pellow_run_application(int argc, char **argv)
{
    return pellow::runApplication(argc, argv);
}
