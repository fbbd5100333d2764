/*
 * Picks the current user's folder by trying XDG_RUNTIME_DIR first and a per-user folder in /tmp
 * second. An existing folder must pass privacyProblem(); one made here only needs its mode set.
 * The reason the first choice failed is carried along, so a final failure explains both.
 */
#include "app/RuntimeFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace pellow {

namespace {

// Empty when path is a folder (not a link) of this user's with mode 0700.
std::string privacyProblem(const std::string &path)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return path + ": " + std::strerror(errno);
    if (!S_ISDIR(info.st_mode))
        return path + " is not a folder";
    if (info.st_uid != ::geteuid())
        return path + " belongs to another user";
    // The mask 07777 takes in the setuid, setgid and sticky bits, so 01700 is refused just as 0755
    // is.
    if ((info.st_mode & 07777) != 0700)
        return path + " may be entered by other users (its mode is not 0700)";
    return {};
}

} // namespace

RuntimeFolder RuntimeFolder::forUser(bool create)
{
    std::string unusable;
    if (const char *runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        const std::string path = runtime;
        unusable = privacyProblem(path);
        if (unusable.empty())
            return {Outcome::found, path, {}};
        unusable = "XDG_RUNTIME_DIR " + unusable + "; ";
    } else {
        unusable = "XDG_RUNTIME_DIR is not set to a folder; ";
    }

    const std::string fallback = "/tmp/pellow-" + std::to_string(::geteuid());
    // mkdir fails if anything has this name already, even a dangling link, so success means the
    // folder is new. Otherwise the existing entry is judged below.
    if (create && ::mkdir(fallback.c_str(), 0700) == 0) {
        // The umask can only have taken bits away.
        if (::chmod(fallback.c_str(), 0700) != 0)
            return {Outcome::unusable, {}, unusable + fallback + ": " + std::strerror(errno)};
        return {Outcome::found, fallback, {}};
    }
    struct stat info {};
    if (!create && ::lstat(fallback.c_str(), &info) != 0 && errno == ENOENT)
        return {Outcome::absent, fallback, {}};
    if (const std::string problem = privacyProblem(fallback); !problem.empty())
        return {Outcome::unusable, {}, unusable + problem};
    return {Outcome::found, fallback, {}};
}

} // namespace pellow
