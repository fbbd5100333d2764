#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pellow {

// Replaces the file at path with content, or leaves the old file as it was:
// every byte is checked as written and flushed before the rename, since a
// short write (a full disk) would otherwise be renamed into place. The
// folder is made when missing. The error text on failure.
std::optional<QString> writeFileAtomically(const QString &path, const QByteArray &content);

} // namespace pellow
