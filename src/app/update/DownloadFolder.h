#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace pellow {

struct SavedDownload {
    QString path;  // empty when the file could not be written
    QString error; // why not
};

// Writes a verified release into folder under the file name of its address
// (reduced to safe characters; fallbackName, likewise, when none is left), next to and
// never over a file of the same name. Nothing is left behind on failure.
SavedDownload saveDownload(const QString &folder, const QUrl &url, const QString &fallbackName,
                           const QByteArray &bytes);

} // namespace pellow
