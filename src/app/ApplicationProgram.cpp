/*
 * Tries execv on each candidate folder in turn; success never returns, so the code after the loop
 * runs only when every attempt failed.
 */
#include "app/ApplicationProgram.h"

#include "core/PrivateModule.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace pellow {

int execApplicationProgram(char **argv)
{
    std::string lines;
    for (const std::string &folder : moduleFolders()) {
        // PELLOW_APP_PROGRAM_FILE must be a string literal, since the compiler joins it to the
        // slash.
        const std::string path = folder + "/" PELLOW_APP_PROGRAM_FILE;
        ::execv(path.c_str(), argv);
        lines += "\n  " + path + ": " + std::strerror(errno);
    }
    std::fprintf(stderr, "Pellow cannot start: its application program could not be started:%s\n", lines.c_str());
    return EXIT_FAILURE;
}

} // namespace pellow
