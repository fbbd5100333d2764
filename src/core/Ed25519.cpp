/*
 * Checks detached Ed25519 signatures with libsodium, once the input sizes fit and the library is
 * ready.
 */
#include "core/Ed25519.h"

#include "core/Sodium.h"

#include <sodium.h>

namespace pellow {

namespace {

const unsigned char *bytes(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

} // namespace

bool verifyEd25519(const QByteArray &message, const QByteArray &signature, const QByteArray &publicKey)
{
    // libsodium takes bare pointers and assumes these two lengths, so a shorter array would be
    // read past its end.
    if (publicKey.size() != kEd25519PublicKeyBytes || signature.size() != crypto_sign_BYTES || !sodiumReady())
        return false;
    return crypto_sign_verify_detached(bytes(signature), bytes(message),
                                       static_cast<unsigned long long>(message.size()), bytes(publicKey)) == 0;
}

} // namespace pellow
