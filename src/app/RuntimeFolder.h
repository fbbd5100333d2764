#pragma once

#include <string>

namespace pellow {

// The private folder that holds this user's instance lock and control
// socket: $XDG_RUNTIME_DIR when it is a folder of this user's that no one
// else may enter (mode 0700), otherwise /tmp/pellow-<uid> made or found so.
// A folder that another user made, or one others may enter, is never used:
// whoever controls it could take the lock and stand in for Pellow.
struct RuntimeFolder {
    enum class Outcome { found, absent, unusable };

    Outcome outcome = Outcome::unusable;
    std::string path;    // found: the folder
    std::string problem; // unusable: why, for a person

    // With create, the fallback folder is made when it does not exist;
    // without, a missing one is absent (no Pellow can be running there).
    static RuntimeFolder forUser(bool create);
};

} // namespace pellow
