#include "peer/trust/IdentityKey.h"

#include "core/Sodium.h"
#include "peer/trust/Ed25519PrivateKeyPem.h"

#include <sodium.h>

#include <array>

namespace pellow {

// libsodium's secret key: the 32-byte seed followed by the public key.
struct IdentityKey::SecretKey {
    std::array<unsigned char, crypto_sign_SECRETKEYBYTES> bytes{};

    SecretKey() = default;
    SecretKey(const SecretKey &) = delete;
    SecretKey &operator=(const SecretKey &) = delete;
    ~SecretKey() { sodium_memzero(bytes.data(), bytes.size()); }
};

namespace {

static_assert(crypto_sign_PUBLICKEYBYTES == IdentityKey::publicKeySize);
static_assert(crypto_sign_BYTES == IdentityKey::signatureSize);

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

unsigned char *bytes(QByteArray &data)
{
    return reinterpret_cast<unsigned char *>(data.data());
}

void wipe(QByteArray &secret)
{
    sodium_memzero(secret.data(), size_t(secret.size()));
}

} // namespace

IdentityKey::IdentityKey(std::shared_ptr<const SecretKey> secret) : secret_(std::move(secret)) {}

std::optional<IdentityKey> IdentityKey::generate()
{
    if (!sodiumReady())
        return std::nullopt;
    auto secret = std::make_shared<SecretKey>();
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    if (crypto_sign_keypair(publicKey, secret->bytes.data()) != 0)
        return std::nullopt;
    return IdentityKey(std::move(secret));
}

std::optional<IdentityKey> IdentityKey::fromPem(const QByteArray &pem)
{
    std::optional<Ed25519PrivateKeyParts> parts = decodeEd25519PrivateKeyPem(pem);
    if (!parts || !sodiumReady())
        return std::nullopt;
    auto secret = std::make_shared<SecretKey>();
    unsigned char publicKey[crypto_sign_PUBLICKEYBYTES];
    const bool made = crypto_sign_seed_keypair(publicKey, secret->bytes.data(), bytes(parts->seed)) == 0;
    wipe(parts->seed);
    // A public key that the seed does not give is a damaged file, not a key.
    if (!made || (parts->publicKey && sodium_memcmp(publicKey, bytes(*parts->publicKey), sizeof publicKey) != 0))
        return std::nullopt;
    return IdentityKey(std::move(secret));
}

QByteArray IdentityKey::toPem() const
{
    QByteArray seed(crypto_sign_SEEDBYTES, Qt::Uninitialized);
    crypto_sign_ed25519_sk_to_seed(bytes(seed), secret_->bytes.data());
    const QByteArray pem = encodeEd25519PrivateKeyPem(seed);
    wipe(seed);
    return pem;
}

QByteArray IdentityKey::publicKey() const
{
    QByteArray raw(publicKeySize, Qt::Uninitialized);
    crypto_sign_ed25519_sk_to_pk(bytes(raw), secret_->bytes.data());
    return raw;
}

QByteArray IdentityKey::sign(const QByteArray &message) const
{
    QByteArray signature(signatureSize, Qt::Uninitialized);
    if (crypto_sign_detached(bytes(signature), nullptr, bytes(message), static_cast<unsigned long long>(message.size()),
                             secret_->bytes.data()) != 0)
        return {};
    return signature;
}

} // namespace pellow
