#include "core/PrivateModule.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

namespace pellow {

std::vector<std::string> moduleFolders()
{
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return {};
    const std::string executable(path, static_cast<size_t>(length));
    const std::string folder = executable.substr(0, executable.rfind('/'));
    return {folder, folder + "/" PELLOW_MODULE_DIR_FROM_BIN};
}

ModuleEntry loadModuleEntry(const std::vector<std::string> &folders, const std::string &file, const char *entry)
{
    ModuleEntry found;
    for (const std::string &folder : folders) {
        const std::string path = folder + "/" + file;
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
