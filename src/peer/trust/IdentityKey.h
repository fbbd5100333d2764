#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

struct evp_pkey_st;

namespace pellow {

// This installation's Ed25519 key pair, which signs what it tells its peer.
// The private half leaves the object only as the text of its key file.
class IdentityKey {
public:
    static constexpr qsizetype publicKeySize = 32;
    static constexpr qsizetype signatureSize = 64;

    // A fresh key pair from the system's random source; nothing if OpenSSL fails.
    static std::optional<IdentityKey> generate();
    // From the PEM text of a PKCS #8 private key; nothing unless it holds an Ed25519 key.
    static std::optional<IdentityKey> fromPem(const QByteArray &pem);

    QByteArray toPem() const;
    // The raw 32 bytes of the public key.
    QByteArray publicKey() const;
    // The 64-byte signature of the message.
    QByteArray sign(const QByteArray &message) const;

private:
    explicit IdentityKey(std::shared_ptr<evp_pkey_st> key);

    std::shared_ptr<evp_pkey_st> key_;
};

} // namespace pellow
