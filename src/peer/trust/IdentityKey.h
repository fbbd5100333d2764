#pragma once

#include <QByteArray>

#include <memory>
#include <optional>

namespace pellow {

// This installation's Ed25519 key pair, which signs what it tells its peer.
// The private half leaves the object only as the text of its key file.
class IdentityKey {
public:
    static constexpr qsizetype publicKeySize = 32;
    static constexpr qsizetype signatureSize = 64;

    // A fresh key pair from the system's random source; nothing if libsodium cannot start.
    static std::optional<IdentityKey> generate();
    // From the PEM text of a PKCS #8 private key; nothing unless it holds an Ed25519 key.
    static std::optional<IdentityKey> fromPem(const QByteArray &pem);

    QByteArray toPem() const;
    // The raw 32 bytes of the public key.
    QByteArray publicKey() const;
    // The 64-byte signature of the message.
    QByteArray sign(const QByteArray &message) const;

private:
    struct SecretKey;
    explicit IdentityKey(std::shared_ptr<const SecretKey> secret);

    // Shared by copies, wiped when the last one goes.
    std::shared_ptr<const SecretKey> secret_;
};

} // namespace pellow
