/*
 * Creates an Ed25519 key pair with OpenSSL and hands out its public key and signatures as raw
 * bytes.
 */
#include "TestSigningKey.h"

#include <openssl/evp.h>

namespace pellow::test {

TestSigningKey::TestSigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}

TestSigningKey::~TestSigningKey()
{
    EVP_PKEY_free(key_);
}

QByteArray TestSigningKey::publicKey() const
{
    QByteArray raw(32, '\0');
    // Goes in as the buffer's capacity and comes back as the number of bytes written.
    size_t length = size_t(raw.size());
    EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char *>(raw.data()), &length);
    return raw.left(qsizetype(length));
}

QByteArray TestSigningKey::sign(const QByteArray &message) const
{
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    // No digest is named because Ed25519 does its own hashing; it also needs the whole message in
    // one call.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                   reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
    EVP_MD_CTX_free(context);
    return signature.left(qsizetype(length));
}

} // namespace pellow::test
