#pragma once

#include "app/update/Appcast.h"

#include <optional>

namespace pellow {

// What the Ed25519 signature of a release covers: the version the feed offers
// it as, the version shown, and the file itself through its length and
// SHA-256, so a signed file cannot be offered as another version. The UTF-8 text
//   "Pellow release\nversion=<version>\nshortVersion=<shown version>\n"
//   "length=<bytes>\nsha256=<digest in lower-case hex>\n"
QByteArray releaseStatement(const QString &version, const QString &shortVersion, const QByteArray &file);

// Why a downloaded file is not the release the feed signed, or nothing when it
// is: its length must match and the signature of its statement verify under
// publicKey.
std::optional<QString> releaseFileProblem(const QByteArray &file, const AppcastItem &item, const QByteArray &publicKey);

} // namespace pellow
