/*
 * Works out which files an installed copy may give up. The prefix is derived from the executable's
 * folder, the list under that prefix is read line by line, and an entry ends up among the paths to
 * move or, with a reason, among the skipped ones. The check walks the path step by step from the
 * prefix down, so a link or a non-folder on the way is caught.
 */
#include "platform/linux/uninstall/InstalledFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pellow {

namespace {

// Why the listed entry may not move; nothing when it is a regular file below
// the prefix with a real folder at every step, or is gone already.
std::optional<QString> whyNotMovable(const QString &prefix, const QString &entry)
{
    // Must look at the raw entry: cleanPath would fold "share/../x" to "x" and hide the "..".
    if (QDir::isAbsolutePath(entry) || entry.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return QStringLiteral("outside the prefix");
    const QStringList steps = QDir::cleanPath(entry).split(QLatin1Char('/'), Qt::SkipEmptyParts);
    if (steps.isEmpty() || steps.first() == QStringLiteral("."))
        return QStringLiteral("outside the prefix");
    QString path = prefix;
    for (qsizetype i = 0; i < steps.size(); ++i) {
        path += QLatin1Char('/') + steps[i];
        const QFileInfo info(path);
        const bool last = i == steps.size() - 1;
        // Tested before exists(), which follows links and would report a dangling one as gone.
        if (info.isSymLink())
            return last ? QStringLiteral("a symbolic link")
                        : QStringLiteral("a symbolic link on the way (%1)").arg(path);
        if (!info.exists())
            return std::nullopt;
        if (!last && !info.isDir())
            return QStringLiteral("%1 is not a folder").arg(path);
        if (last && info.isDir())
            return QStringLiteral("a folder");
        if (last && !info.isFile())
            return QStringLiteral("not a regular file");
    }
    return std::nullopt;
}

} // namespace

std::optional<InstalledFiles> InstalledFiles::of(const QString &executablePath)
{
    const QString binDir = QFileInfo(executablePath).absolutePath();
    const QString binSuffix = QStringLiteral("/" PELLOW_INSTALL_BINDIR);
    if (!binDir.endsWith(binSuffix))
        return std::nullopt;
    InstalledFiles installed;
    // With "/bin" as the suffix, "/usr/local/bin" gives the prefix "/usr/local".
    installed.prefix = binDir.chopped(binSuffix.size());
    QFile list(installed.prefix + QStringLiteral("/" PELLOW_INSTALL_DATADIR "/") + kListName);
    if (!list.open(QIODevice::ReadOnly))
        return std::nullopt;
    while (!list.atEnd()) {
        const QString entry = QString::fromUtf8(list.readLine()).trimmed();
        if (entry.isEmpty())
            continue;
        const QString path = QDir::cleanPath(installed.prefix + QLatin1Char('/') + entry);
        // No reason comes back for an entry already gone either, so existence is tested before the
        // path is added.
        if (const std::optional<QString> reason = whyNotMovable(installed.prefix, entry))
            installed.skipped.append({entry, *reason});
        else if (QFileInfo::exists(path))
            installed.paths.append(path);
    }
    return installed;
}

} // namespace pellow
