/*
 * Locates the shared module relative to the real path of the running executable, loads it and
 * passes control to its entry function. The candidates are tried in order, and the reason each one
 * failed is collected, so nothing is printed unless all of them fail.
 */
#include "app/ApplicationModule.h"

#include "app/ApplicationEntry.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace pellow {

namespace {

// The folder of the running executable with links resolved; empty when unknown.
std::string executableFolder()
{
    char path[PATH_MAX];
    // readlink adds no terminating zero, so the string below is built from the returned length.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string executable(path, static_cast<size_t>(length));
    // "/usr/bin/pellow" becomes "/usr/bin", without a trailing slash.
    return executable.substr(0, executable.rfind('/'));
}

} // namespace

int runApplicationModule(int argc, char **argv)
{
    const std::string folder = executableFolder();
    const std::vector<std::string> candidates{folder + "/" PELLOW_APP_MODULE_FILE,
                                              folder + "/" PELLOW_APP_MODULE_INSTALLED_DIR "/" PELLOW_APP_MODULE_FILE};
    std::string errors;
    for (const std::string &path : candidates) {
        // RTLD_NOW resolves the module's functions here, so a missing one becomes a load error
        // instead of a failure while running.
        void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            // dlerror clears the message as it returns it, so it is read once, before the next dl
            // call.
            errors += std::string("\n  ") + ::dlerror();
            continue;
        }
        using Entry = decltype(&pellow_run_application);
        if (auto entry = reinterpret_cast<Entry>(::dlsym(module, kApplicationEntry)))
            return entry(argc, argv);
        errors += "\n  " + path + ": no " + kApplicationEntry;
    }
    std::fprintf(stderr, "Pellow cannot start: its application module could not be loaded:%s\n", errors.c_str());
    return EXIT_FAILURE;
}

} // namespace pellow
