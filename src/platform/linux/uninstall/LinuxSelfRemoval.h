#pragma once

#include "platform/SelfRemoval.h"

#include <QStringList>

namespace pellow {

// Removing Pellow from a Linux desktop: its own data folders go, there are no
// permissions to reset, and the installed files go to the user's Trash when
// the user installed them (a system package is the package manager's).
// Logs to "Settings".
class LinuxSelfRemoval final : public SelfRemoval {
public:
    // dataFolders: folders that hold only Pellow's data (each named "pellow").
    LinuxSelfRemoval(QString executablePath, QStringList dataFolders);

    void removeStoredData() override;
    void resetPermissions(const QString &identifier) override;
    void moveInstalledFilesToTrash(std::function<void()> done) override;

private:
    QString executablePath_;
    QStringList dataFolders_;
};

} // namespace pellow
