#pragma once

#include <QByteArray>

typedef struct evp_pkey_st EVP_PKEY;

namespace pellow::test {

// An Ed25519 key pair held by OpenSSL, made for one test: the releases it
// signs verify under its public key only, and it checks Pellow's own keys
// against an independent implementation.
class TestSigningKey {
public:
    TestSigningKey();
    // Read by OpenSSL from PKCS #8 PEM text; without a key when it refuses it.
    explicit TestSigningKey(const QByteArray &pem);
    ~TestSigningKey();
    TestSigningKey(const TestSigningKey &) = delete;
    TestSigningKey &operator=(const TestSigningKey &) = delete;

    QByteArray publicKey() const;                     // raw, 32 bytes; empty without a key
    QByteArray sign(const QByteArray &message) const; // raw, 64 bytes
    QByteArray pem() const;                           // as OpenSSL writes a private key

private:
    EVP_PKEY *key_;
};

} // namespace pellow::test
