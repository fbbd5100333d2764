#pragma once

#include <QByteArray>

typedef struct evp_pkey_st EVP_PKEY;

namespace pellow::test {

// A fresh Ed25519 key pair, made for one test: the releases it signs
// verify under its public key only.
class TestSigningKey {
public:
    TestSigningKey();
    ~TestSigningKey();

    QByteArray publicKey() const;                     // raw, 32 bytes
    QByteArray sign(const QByteArray &message) const; // raw, 64 bytes

private:
    EVP_PKEY *key_;
};

} // namespace pellow::test
