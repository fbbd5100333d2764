#pragma once

#include <QByteArray>

#include <optional>

namespace pellow {

// The identity key file's text: an Ed25519 private key as the PEM of its
// PKCS #8 structure (RFC 8410), as OpenSSL writes it.

struct Ed25519PrivateKeyParts {
    QByteArray seed; // 32 bytes
    // Present when the file carries the public key too (the RFC 8410 v2 form);
    // whoever reads it checks that it belongs to the seed.
    std::optional<QByteArray> publicKey;
};

QByteArray encodeEd25519PrivateKeyPem(const QByteArray &seed);
// Nothing unless the text is one such key and nothing else but whitespace.
std::optional<Ed25519PrivateKeyParts> decodeEd25519PrivateKeyPem(const QByteArray &pem);

} // namespace pellow
