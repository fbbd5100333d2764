// Feeds arbitrary text as the detail of a keyed peer's request or answer:
// the signature detail, the key challenge and the key proof. Whatever reads
// as one of them reads back the same from its own encoding, and a check of
// its signature never accepts what it was not made for.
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

// A real key: no signature the fuzzer makes up can be valid under it.
const QByteArray &someonesKey()
{
    static const QByteArray key = IdentityKey::generate()->publicKey();
    return key;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString detail = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));

    if (const std::optional<SignedStamp> stamp = decodeSignedDetail(detail)) {
        require(encodeSignedDetail(*stamp) == detail);
        require(stamp->signature.size() == IdentityKey::signatureSize && stamp->timestamp >= 0);
        const QByteArray message =
            signedMessage("PLEASE_RELEASE", "AAAAAA", "BBBBBB", stamp->timestamp, stamp->counter);
        require(!verifyEd25519(message, stamp->signature, someonesKey()));
    }
    if (const std::optional<KeyChallenge> challenge = decodeKeyChallenge(detail)) {
        require(encodeKeyChallenge(*challenge) == detail);
        require(challenge->nonce.size() == TrustWire::nonceSize && !challenge->requesterId.isEmpty());
        keyProofMessage("BBBBBB", *challenge, QByteArray(IdentityKey::publicKeySize, '\x01'));
    }
    if (const std::optional<KeyProof> proof = decodeKeyProof(detail)) {
        require(encodeKeyProof(*proof) == detail);
        verifyEd25519(detail.toUtf8(), proof->signature, proof->publicKey);
    }
    return 0;
}
