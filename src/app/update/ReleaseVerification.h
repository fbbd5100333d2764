#pragma once

#include "Appcast.h"

#include <optional>

namespace pellow {

// Why a downloaded file is not the release the feed signed, or nothing when it
// is: its length must match and its Ed25519 signature verify under publicKey.
std::optional<QString> releaseFileProblem(const QByteArray &file, const AppcastItem &item,
                                          const QByteArray &publicKey);

} // namespace pellow
