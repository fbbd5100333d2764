/*
 * Makes, loads, saves and uses an Ed25519 key through OpenSSL. Each OpenSSL object is held by a
 * smart pointer that frees it on every return path, and copies of an IdentityKey share one
 * underlying key. Failures come back as nothing or as an empty array, so callers have to test the
 * result before using it.
 */
#include "peer/trust/IdentityKey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace pellow {

namespace {

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

// Takes over the caller's reference and frees it with the last copy; a null from a failed OpenSSL
// call becomes an empty pointer.
std::shared_ptr<EVP_PKEY> owned(EVP_PKEY *key)
{
    return key ? std::shared_ptr<EVP_PKEY>(key, EVP_PKEY_free) : nullptr;
}

using Context = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

Context newContext()
{
    return Context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
}

} // namespace

IdentityKey::IdentityKey(std::shared_ptr<evp_pkey_st> key) : key_(std::move(key)) {}

std::optional<IdentityKey> IdentityKey::generate()
{
    std::shared_ptr<EVP_PKEY> key = owned(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"));
    if (!key)
        return std::nullopt;
    return IdentityKey(std::move(key));
}

std::optional<IdentityKey> IdentityKey::fromPem(const QByteArray &pem)
{
    // The BIO reads the array in place without copying it, so the array has to outlive it.
    const std::unique_ptr<BIO, decltype(&BIO_free)> in(BIO_new_mem_buf(pem.constData(), int(pem.size())), BIO_free);
    if (!in)
        return std::nullopt;
    std::shared_ptr<EVP_PKEY> key = owned(PEM_read_bio_PrivateKey(in.get(), nullptr, nullptr, nullptr));
    // The PEM reader accepts other kinds of key too, such as RSA; those are refused here because
    // publicKey() and sign() count on Ed25519's fixed sizes.
    if (!key || EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        return std::nullopt;
    return IdentityKey(std::move(key));
}

QByteArray IdentityKey::toPem() const
{
    const std::unique_ptr<BIO, decltype(&BIO_free)> out(BIO_new(BIO_s_mem()), BIO_free);
    // No cipher and no passphrase are given, so the text holds the private key in the clear.
    if (!out || PEM_write_bio_PrivateKey(out.get(), key_.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return {};
    char *data = nullptr;
    const long size = BIO_get_mem_data(out.get(), &data);
    // The pointer leads into the BIO's own memory, so the bytes are copied out before the BIO is
    // freed on return.
    return QByteArray(data, qsizetype(size));
}

QByteArray IdentityKey::publicKey() const
{
    QByteArray raw(publicKeySize, Qt::Uninitialized);
    // Goes in as the room in the buffer and comes back as the bytes written, which must be exactly
    // 32.
    size_t size = size_t(raw.size());
    if (EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char *>(raw.data()), &size) != 1 ||
        size != size_t(publicKeySize))
        return {};
    return raw;
}

QByteArray IdentityKey::sign(const QByteArray &message) const
{
    const Context context = newContext();
    QByteArray signature(signatureSize, Qt::Uninitialized);
    size_t size = size_t(signature.size());
    // Ed25519 hashes the message itself: no digest is named, and it goes in one call.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get()) != 1 ||
        EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &size, bytes(message),
                       size_t(message.size())) != 1)
        return {};
    return signature;
}

} // namespace pellow
