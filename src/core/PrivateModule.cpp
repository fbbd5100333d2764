/*
 * Locates files relative to the running program's real folder and resolves entry points in shared
 * modules. The folder list feeds the loader, which takes the first folder whose module opens and
 * has the entry.
 */
#include "core/PrivateModule.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace pellow {

namespace {

// The running program's real folder; empty when its path cannot be read.
std::string ownFolder()
{
    char path[PATH_MAX];
    // readlink writes no terminating NUL, so the returned length must bound the string.
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string executable(path, static_cast<size_t>(length));
    // Cuts at the last slash: "/opt/x/bin/app" gives "/opt/x/bin".
    return executable.substr(0, executable.rfind('/'));
}

} // namespace

std::vector<std::string> moduleFolders()
{
    const std::string folder = ownFolder();
    if (folder.empty())
        return {};
    return {folder, folder + "/" PELLOW_MODULE_DIR_FROM_BIN};
}

std::string executableBesideModules()
{
    const std::string folder = ownFolder();
    if (folder.empty())
        return {};
    const std::string beside = folder + "/" PELLOW_EXECUTABLE_FILE;
    if (::access(beside.c_str(), X_OK) == 0)
        return beside;
    // Not checked for existence, unlike the path beside the program.
    return folder + "/" PELLOW_BIN_DIR_FROM_MODULE "/" PELLOW_EXECUTABLE_FILE;
}

ModuleEntry loadModuleEntry(const std::vector<std::string> &folders, const std::string &file, const char *entry)
{
    ModuleEntry found;
    for (const std::string &folder : folders) {
        const std::string path = folder + "/" + file;
        // RTLD_NOW makes unresolved functions fail here, while another folder can still be tried,
        // instead of at a later call.
        void *module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            found.errors.emplace_back(::dlerror());
            continue;
        }
        found.address = ::dlsym(module, entry);
        if (found.address)
            return found;
        found.errors.push_back(path + ": no " + entry);
    }
    return found;
}

} // namespace pellow
