/*
 * Wraps one OpenSSL private key, newly generated or parsed from PEM text, and hands it to
 * OpenSSL's own signing and export calls. The object owns the key from construction until its
 * destructor frees it. Raw outputs are written into a buffer of full size, which is then cut to
 * the length OpenSSL reports.
 */
#include "TestSigningKey.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

namespace pellow::test {

TestSigningKey::TestSigningKey() : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519")) {}

TestSigningKey::TestSigningKey(const QByteArray &pem) : key_(nullptr)
{
    // The BIO reads pem's own bytes without copying them, and is freed before the constructor
    // returns.
    BIO *in = BIO_new_mem_buf(pem.constData(), int(pem.size()));
    key_ = PEM_read_bio_PrivateKey(in, nullptr, nullptr, nullptr);
    BIO_free(in);
}

TestSigningKey::~TestSigningKey()
{
    EVP_PKEY_free(key_);
}

QByteArray TestSigningKey::publicKey() const
{
    QByteArray raw(32, '\0');
    size_t length = size_t(raw.size());
    if (!key_ || EVP_PKEY_get_raw_public_key(key_, reinterpret_cast<unsigned char *>(raw.data()), &length) != 1)
        return {};
    return raw.left(qsizetype(length));
}

QByteArray TestSigningKey::sign(const QByteArray &message) const
{
    QByteArray signature(64, '\0');
    size_t length = size_t(signature.size());
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
    EVP_DigestSign(context, reinterpret_cast<unsigned char *>(signature.data()), &length,
                   reinterpret_cast<const unsigned char *>(message.constData()), size_t(message.size()));
    EVP_MD_CTX_free(context);
    return signature.left(qsizetype(length));
}

QByteArray TestSigningKey::pem() const
{
    BIO *out = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(out, key_, nullptr, nullptr, 0, nullptr, nullptr);
    char *data = nullptr;
    // The memory BIO owns the bytes behind data, so text has to copy them before BIO_free releases
    // them.
    const long size = BIO_get_mem_data(out, &data);
    const QByteArray text(data, qsizetype(size));
    BIO_free(out);
    return text;
}

} // namespace pellow::test
