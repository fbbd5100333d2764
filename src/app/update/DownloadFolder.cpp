/*
 * Stores the bytes of a release under a free name in the chosen folder. The name comes from the
 * address, is cut down to a small character set and numbered while a file of that name exists. The
 * bytes then go through QSaveFile, so the final path receives the whole content or nothing.
 */
#include "app/update/DownloadFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

namespace pellow {

namespace {

bool isSafe(QChar c)
{
    // The ASCII test is needed because isLetterOrNumber also accepts letters such as é.
    return (c.unicode() < 128 && c.isLetterOrNumber()) || QStringView(u"._-+~()").contains(c);
}

// Only characters that mean nothing to a shell or a path; no leading dot,
// which would hide the file (and a name of dots is no name).
QString sanitized(QString name)
{
    for (QChar &c : name) {
        if (!isSafe(c))
            c = u'_';
    }
    while (name.startsWith(u'.'))
        name.remove(0, 1);
    return name;
}

QString safeFileName(const QUrl &url, const QString &fallbackName)
{
    // path() leaves the query out; an address that ends in a slash gives an empty name and so
    // leads to the fallback.
    const QString fromUrl = sanitized(QFileInfo(url.path()).fileName());
    if (!fromUrl.isEmpty())
        return fromUrl;
    const QString fallback = sanitized(fallbackName);
    return fallback.isEmpty() ? QStringLiteral("Pellow-update") : fallback;
}

QString freePath(const QDir &dir, const QString &name)
{
    const QFileInfo info(name);
    const QString base = info.completeBaseName();
    // Only the last suffix stays behind the number: "a.tar.gz" becomes "a.tar (2).gz".
    const QString suffix = info.suffix().isEmpty() ? QString() : u'.' + info.suffix();
    QString candidate = name;
    for (int n = 2; QFileInfo::exists(dir.filePath(candidate)); ++n)
        candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(n).arg(suffix);
    return dir.filePath(candidate);
}

} // namespace

SavedDownload saveDownload(const QString &folder, const QUrl &url, const QString &fallbackName, const QByteArray &bytes)
{
    const QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return {{}, QStringLiteral("The folder %1 cannot be made.").arg(folder)};
    const QString path = freePath(dir, safeFileName(url, fallbackName));
    QSaveFile file(path);
    // A short write counts as failure; without a commit QSaveFile discards its temporary file.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return {{}, QStringLiteral("%1 cannot be written: %2").arg(path, file.errorString())};
    return {path, {}};
}

} // namespace pellow
