#pragma once

#include <QString>

#include <functional>

namespace pellow {

// What removing Pellow from the computer asks of the system, beside the
// login item and the preference domain. Failures are logged, never returned:
// the removal goes on whatever happens.
class SelfRemoval {
public:
    virtual ~SelfRemoval() = default;

    // Deletes what Pellow keeps for this user outside its preference domain.
    virtual void removeStoredData() = 0;
    // Resets the permissions the system granted the application.
    virtual void resetPermissions(const QString &identifier) = 0;
    // Moves Pellow's installed files to the user's Trash; done runs once,
    // whether they moved or not.
    virtual void moveInstalledFilesToTrash(std::function<void()> done) = 0;
};

} // namespace pellow
