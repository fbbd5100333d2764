// Feeds arbitrary bytes as the two encodings of keys that Pellow reads: a
// published public key (TXT "pk", the key proof) and the identity key file.
// A key that reads back encodes to what was read.
#include "core/Ed25519.h"
#include "peer/trust/IdentityKey.h"
#include "peer/trust/TrustWire.h"

#include <cstdint>
#include <cstdlib>

using namespace pellow;

namespace {

void require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const std::optional<QByteArray> key = decodePublicKey(QString::fromUtf8(bytes))) {
        require(key->size() == IdentityKey::publicKeySize);
        require(encodePublicKey(*key).toUtf8() == bytes);
    }
    if (const std::optional<IdentityKey> key = IdentityKey::fromPem(bytes)) {
        const std::optional<IdentityKey> again = IdentityKey::fromPem(key->toPem());
        require(again && again->publicKey() == key->publicKey());
        require(verifyEd25519(bytes, key->sign(bytes), key->publicKey()));
    }
    return 0;
}
