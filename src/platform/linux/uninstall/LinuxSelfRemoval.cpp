/*
 * Deletes the program's stored data for good and moves its installed files to the Trash, as two
 * separate calls. Data folders go only under the expected name, and installed files only when
 * their list is found and the user owns them all. Problems are logged rather than returned, and
 * done is called before moveInstalledFilesToTrash returns, whether or not anything moved.
 */
#include "platform/linux/uninstall/LinuxSelfRemoval.h"

#include "core/Log.h"
#include "platform/linux/uninstall/InstalledFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <unistd.h>

namespace pellow {

namespace {

// Compares the last path part in any letter case; a path ending in a slash has an empty last part
// and does not match.
bool isPellowFolderName(const QString &path)
{
    return QFileInfo(path).fileName().compare(QStringLiteral("pellow"), Qt::CaseInsensitive) == 0;
}

// The user may move the file: it is theirs and so is the folder it is in.
bool isUsers(const QString &path)
{
    // Moving a file out changes its folder, so the folder must be the user's and writable too.
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    return file.ownerId() == ::geteuid() && folder.ownerId() == ::geteuid() && folder.isWritable();
}

// Qt 6.4 cannot make the home Trash when the data folder above it is missing,
// and then moves the file below the working directory instead.
bool moveToTrash(const QString &path)
{
    QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation));
    QString inTrash;
    if (!QFile::moveToTrash(path, &inTrash))
        return false;
    if (QDir::isAbsolutePath(inTrash))
        return true;
    // A relative result means the file landed below the working directory: it is put back and
    // counted as a failure.
    QFile::rename(inTrash, path);
    return false;
}

} // namespace

LinuxSelfRemoval::LinuxSelfRemoval(QString executablePath, QStringList dataFolders)
    : executablePath_(std::move(executablePath)), dataFolders_(std::move(dataFolders))
{
}

void LinuxSelfRemoval::removeStoredData()
{
    for (const QString &folder : dataFolders_) {
        if (!isPellowFolderName(folder) || !QFileInfo(folder).isDir())
            continue;
        if (!QDir(folder).removeRecursively())
            log::error(log::Settings, "Could not remove %{public}s", folder);
    }
}

void LinuxSelfRemoval::resetPermissions(const QString &identifier)
{
    log::info(log::Settings, "No permissions to reset for %{public}s: the system keeps none for it", identifier);
}

void LinuxSelfRemoval::moveInstalledFilesToTrash(std::function<void()> done)
{
    const std::optional<InstalledFiles> installed = InstalledFiles::of(executablePath_);
    if (!installed) {
        log::info(log::Settings, "%{public}s is not an installed copy: nothing moved to the Trash", executablePath_);
        done();
        return;
    }
    for (const InstalledFiles::Skipped &skipped : installed->skipped)
        log::info(log::Settings, "Not moving %{public}s to the Trash: %{public}s", skipped.entry, skipped.reason);
    // All or nothing: a single file that fails the test leaves the whole installation in place.
    if (!std::all_of(installed->paths.begin(), installed->paths.end(), isUsers)) {
        log::info(log::Settings,
                  "Pellow's files in %{public}s belong to the system: remove the package with the package manager",
                  installed->prefix);
        done();
        return;
    }
    for (const QString &path : installed->paths)
        if (!moveToTrash(path))
            log::error(log::Settings, "Could not move %{public}s to the Trash", path);
    // Folders of Pellow's own that are empty now.
    for (const QString &path : installed->paths) {
        // rmdir removes only an empty folder, so one that still holds other files stays, and
        // trying the same folder again for the next path does no harm.
        const QString folder = QFileInfo(path).absolutePath();
        if (isPellowFolderName(folder))
            QDir().rmdir(folder);
    }
    log::info(log::Settings, "Moved Pellow's files in %{public}s to the Trash", installed->prefix);
    done();
}

} // namespace pellow
