#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace pellow {

// What keyed peers add to the plain protocol, all of it in places a plain
// peer ignores: the detail of a request or reply and a TXT key.
namespace TrustWire {
// The TXT key that publishes the public key.
inline const QString publicKeyTxtKey = QStringLiteral("pk");
// Start of a signed request or reply detail.
inline const QString signedTag = QStringLiteral("sig1");
// Start of a HEALTH_CHECK's key challenge and of the answer to it.
inline const QString keyTag = QStringLiteral("key1");
inline constexpr qsizetype nonceSize = 16;
} // namespace TrustWire

// The public key as text: standard base64 of its 32 bytes (44 characters).
QString encodePublicKey(const QByteArray &raw);
// Nothing unless the text is exactly that form.
std::optional<QByteArray> decodePublicKey(const QString &text);

// The signature detail of a state-changing request or of the reply to one:
// "sig1 <time stamp> <counter> <signature>", the time stamp in milliseconds
// since 1970 UTC, both decimal, the signature unpadded base64url of 64 bytes.
struct SignedStamp {
    qint64 timestamp = 0;
    quint64 counter = 0;
    QByteArray signature;
};
QString encodeSignedDetail(const SignedStamp &stamp);
std::optional<SignedStamp> decodeSignedDetail(const QString &detail);
// What the signature covers, one field a line: "pellow-sig1", the command
// text, the sender's and the receiver's short identity (what both transports
// know a peer by), the time stamp and the counter.
QByteArray signedMessage(const QString &command, const QString &senderId, const QString &receiverId, qint64 timestamp,
                         quint64 counter);

// A HEALTH_CHECK's request for the key: "key1 <requester id> <nonce>", the
// nonce 16 random bytes in unpadded base64url.
struct KeyChallenge {
    QString requesterId;
    QByteArray nonce;
};
QString encodeKeyChallenge(const KeyChallenge &challenge);
std::optional<KeyChallenge> decodeKeyChallenge(const QString &detail);

// The answer: "key1 <public key> <signature>", the signature over
// keyProofMessage, which shows the answer comes from the key's holder now.
struct KeyProof {
    QByteArray publicKey;
    QByteArray signature;
};
QString encodeKeyProof(const KeyProof &proof);
std::optional<KeyProof> decodeKeyProof(const QString &detail);
// "pellow-key1", the responder's and the requester's short identity, the
// nonce and the public key (as on the wire), one a line.
QByteArray keyProofMessage(const QString &responderId, const KeyChallenge &challenge, const QByteArray &publicKey);

// Six digits shown as "123 456", the same whichever computer computes it:
// from SHA-256 over both public keys in byte order.
QString comparisonCode(const QByteArray &oneKey, const QByteArray &otherKey);

} // namespace pellow
