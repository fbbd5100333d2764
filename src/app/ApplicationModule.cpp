/*
 * Looks up the module's entry function at run time and calls it within this process, so its return
 * value becomes the caller's status.
 */
#include "app/ApplicationModule.h"

#include "app/ApplicationEntry.h"
#include "core/PrivateModule.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace pellow {

int runApplicationModule(int argc, char **argv)
{
    const ModuleEntry found = loadModuleEntry(moduleFolders(), PELLOW_APP_MODULE_FILE, kApplicationEntry);
    // The cast takes its type from the declaration in ApplicationEntry.h, so it follows that
    // signature.
    if (found.address)
        return reinterpret_cast<decltype(&pellow_run_application)>(found.address)(argc, argv);
    std::string lines;
    for (const std::string &error : found.errors)
        lines += "\n  " + error;
    std::fprintf(stderr, "Pellow cannot start: its application module could not be loaded:%s\n", lines.c_str());
    return EXIT_FAILURE;
}

} // namespace pellow
