/*
 * Writes through QSaveFile, which fills a temporary file and puts it in the target's place at
 * commit.
 */
#include "core/AtomicFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace pellow {

std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &content)
{
    const QString folder = QFileInfo(path).absolutePath();
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(folder))
        return QStringLiteral("could not create %1").arg(folder);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (file.write(content) != content.size() || !file.flush()) {
        // The text is copied before cancelWriting, so it describes the failed write.
        const QString why = file.errorString();
        file.cancelWriting();
        return why;
    }
    if (!file.commit())
        return file.errorString();
    return std::nullopt;
}

} // namespace pellow
