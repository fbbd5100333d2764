#include "platform/linux/uninstall/InstalledFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pellow {

std::optional<InstalledFiles> InstalledFiles::of(const QString &executablePath)
{
    const QString binDir = QFileInfo(executablePath).absolutePath();
    const QString binSuffix = QStringLiteral("/" PELLOW_INSTALL_BINDIR);
    if (!binDir.endsWith(binSuffix))
        return std::nullopt;
    InstalledFiles installed;
    installed.prefix = binDir.chopped(binSuffix.size());
    QFile list(installed.prefix + QStringLiteral("/" PELLOW_INSTALL_DATADIR "/") + kListName);
    if (!list.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QDir prefix(installed.prefix);
    while (!list.atEnd()) {
        const QString line = QString::fromUtf8(list.readLine()).trimmed();
        // Only paths inside the prefix: nothing else is Pellow's to move.
        if (line.isEmpty() || QDir::isAbsolutePath(line) || line.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            continue;
        const QString path = QDir::cleanPath(prefix.filePath(line));
        if (QFileInfo(path).isSymLink() || QFileInfo::exists(path))
            installed.paths.append(path);
    }
    return installed;
}

} // namespace pellow
