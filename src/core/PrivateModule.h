#pragma once

#include <string>
#include <vector>

namespace pellow {

// Where the application program (pellow-app) and the private modules
// (libpellow-*.so) are looked for, in order: beside the running program (a
// build tree; the application program, which sits with the modules), then
// the installed folder relative to the running program's real folder (the
// executable in bin/). None when the program's path cannot be read.
std::vector<std::string> moduleFolders();

// Seen from the application program, which sits where the modules do: the
// executable that started it and that runs the workers and the command line.
// Beside the program when it is there (the build tree), else in bin/ of the
// installed tree; not made canonical. Empty when the program's path cannot be read.
std::string executableBesideModules();

// The entry point of a private module, or why none was found.
struct ModuleEntry {
    void *address = nullptr;
    // Why each folder tried failed, in order.
    std::vector<std::string> errors;
};

// Opens the module file from the first of the folders that holds a loadable
// one, and finds the entry there. A module once opened is never closed.
ModuleEntry loadModuleEntry(const std::vector<std::string> &folders, const std::string &file, const char *entry);

} // namespace pellow
