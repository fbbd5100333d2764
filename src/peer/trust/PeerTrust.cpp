/*
 * Signs what this computer sends to a peer and checks what the peer sends back. A request from
 * signRequest carries a time stamp and a rising counter; checkRequest hands that counter to the
 * receiver, signReply returns it, and checkReply compares it with the one sent. Nothing here
 * raises the peer's lastCounter, so the caller must record each accepted counter. The key exchange
 * runs separately, from newChallenge through answerChallenge to provedKey.
 */
#include "peer/trust/PeerTrust.h"

#include "core/Ed25519.h"
#include "core/Preferences.h"
#include "peer/protocol/DeviceCommand.h"

#include <QRandomGenerator>

#include <algorithm>

namespace pellow {

PeerTrust::PeerTrust(IdentityKey key, QString localIdentity, Clock &clock, Preferences &preferences)
    : key_(std::move(key)), localIdentity_(std::move(localIdentity)), clock_(clock), preferences_(preferences)
{
}

QString PeerTrust::comparisonCode(const QByteArray &peerKey) const
{
    // The qualification is needed: inside the class the bare name finds this one-argument member,
    // not the free function.
    return pellow::comparisonCode(publicKey(), peerKey);
}

qint64 PeerTrust::nowMs() const
{
    return clock_.wallNow().toMSecsSinceEpoch();
}

PeerTrust::SignedRequest PeerTrust::signRequest(DeviceCommand command, const QString &receiverId)
{
    // Above the last one sent, and at least the time in milliseconds, so that
    // counters go up across restarts without a write per request: only one
    // ahead of the clock (two in a millisecond, a clock set back) is stored.
    const qint64 timestamp = nowMs();
    // Zero means not loaded yet. The maximum comes before the cast because converting a negative
    // double to unsigned is undefined.
    if (lastSentCounter_ == 0)
        lastSentCounter_ = quint64(std::max(0.0, preferences_.doubleValue(PreferenceKeys::peerRequestCounter)));
    // With 1000 as the last counter and the clock at 1000 this gives 1001, which is stored; at
    // 1005 the next is 1005, which is not.
    const quint64 counter = std::max(lastSentCounter_ + 1, quint64(std::max<qint64>(0, timestamp)));
    lastSentCounter_ = counter;
    if (counter > quint64(std::max<qint64>(0, timestamp)))
        preferences_.setValue(PreferenceKeys::peerRequestCounter, double(counter));
    const QByteArray signature =
        key_.sign(signedMessage(commandText(command), localIdentity_, receiverId, timestamp, counter));
    return {encodeSignedDetail({timestamp, counter, signature}), counter};
}

QString PeerTrust::signReply(DeviceCommand reply, const QString &receiverId, quint64 requestCounter) const
{
    const qint64 timestamp = nowMs();
    const QByteArray signature =
        key_.sign(signedMessage(commandText(reply), localIdentity_, receiverId, timestamp, requestCounter));
    return encodeSignedDetail({timestamp, requestCounter, signature});
}

// Shared by both checks. A missing detail, a malformed one and a peer without a pinned key all
// count as unsigned; reason is written only on failure.
std::optional<SignedStamp> PeerTrust::checkedStamp(const NetworkDevice &peer, DeviceCommand command,
                                                   const std::optional<QString> &detail, QString &reason) const
{
    const std::optional<SignedStamp> stamp = detail ? decodeSignedDetail(*detail) : std::nullopt;
    if (!stamp || !peer.publicKey) {
        reason = QStringLiteral("unsigned");
        return std::nullopt;
    }
    // The peer stands as sender and this computer as receiver, mirroring what the peer signed, so
    // a message sent the other way does not match.
    const QByteArray message =
        signedMessage(commandText(command), peer.id, localIdentity_, stamp->timestamp, stamp->counter);
    if (!verifyEd25519(message, stamp->signature, *peer.publicKey)) {
        reason = QStringLiteral("wrong signature");
        return std::nullopt;
    }
    const qint64 window = std::chrono::milliseconds(timestampWindow).count();
    // Exactly 120000 ms either way still passes. Decoded stamps are never negative, so subtracting
    // a present-day clock cannot overflow.
    if (std::abs(stamp->timestamp - nowMs()) > window) {
        reason = QStringLiteral("time stamp more than 2 minutes away");
        return std::nullopt;
    }
    return stamp;
}

std::variant<quint64, QString> PeerTrust::checkRequest(const NetworkDevice &peer, DeviceCommand command,
                                                       const std::optional<QString> &detail) const
{
    QString reason;
    const std::optional<SignedStamp> stamp = checkedStamp(peer, command, detail, reason);
    if (!stamp)
        return reason;
    // Equality is refused too, so a request repeated within the time window fails: after 1001, the
    // next must be at least 1002.
    if (stamp->counter <= peer.lastCounter)
        return QStringLiteral("counter not above the last accepted");
    return stamp->counter;
}

std::optional<QString> PeerTrust::checkReply(const NetworkDevice &peer, DeviceCommand reply,
                                             const std::optional<QString> &detail, quint64 requestCounter) const
{
    QString reason;
    const std::optional<SignedStamp> stamp = checkedStamp(peer, reply, detail, reason);
    if (!stamp)
        return reason;
    if (stamp->counter != requestCounter)
        return QStringLiteral("reply to another request");
    // Here nothing means accepted, the reverse of checkedStamp.
    return std::nullopt;
}

KeyChallenge PeerTrust::newChallenge() const
{
    QByteArray nonce(TrustWire::nonceSize, Qt::Uninitialized);
    // Fills whole 32-bit words, four for 16 bytes. A nonce size that is no multiple of 4 would
    // leave its last bytes uninitialized.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(nonce.data()), nonce.size() / 4);
    return {localIdentity_, nonce};
}

QString PeerTrust::answerChallenge(const KeyChallenge &challenge) const
{
    const QByteArray key = publicKey();
    return encodeKeyProof({key, key_.sign(keyProofMessage(localIdentity_, challenge, key))});
}

// The signature is checked against the key inside the answer, so success shows possession of that
// key, not that it is the pinned one. Pass the challenge that was sent: its nonce ties the answer
// to it.
std::optional<QByteArray> PeerTrust::provedKey(const QString &peerId, const KeyChallenge &challenge,
                                               const std::optional<QString> &detail) const
{
    const std::optional<KeyProof> proof = detail ? decodeKeyProof(*detail) : std::nullopt;
    if (!proof ||
        !verifyEd25519(keyProofMessage(peerId, challenge, proof->publicKey), proof->signature, proof->publicKey))
        return std::nullopt;
    return proof->publicKey;
}

} // namespace pellow
