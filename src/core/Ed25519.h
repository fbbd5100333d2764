#pragma once

#include <QByteArray>

namespace pellow {

inline constexpr qsizetype kEd25519PublicKeyBytes = 32;

// True when signature (64 bytes) is the Ed25519 signature of message under
// publicKey (32 raw bytes). Any malformed input is false.
bool verifyEd25519(const QByteArray &message, const QByteArray &signature, const QByteArray &publicKey);

} // namespace pellow
