#pragma once

#include "core/Clock.h"
#include "peer/NetworkDevice.h"
#include "peer/protocol/DeviceCommand.h"
#include "peer/trust/IdentityKey.h"
#include "peer/trust/TrustWire.h"

#include <chrono>
#include <optional>
#include <variant>

namespace pellow {

class Preferences;

// Signing what this computer tells its peer, and checking what a keyed peer
// tells it: signatures under the pinned key, time stamps within two minutes
// of this clock, counters that only go up.
class PeerTrust {
public:
    static constexpr std::chrono::minutes timestampWindow{2};

    // localIdentity names this computer in what it signs.
    PeerTrust(IdentityKey key, QString localIdentity, Clock &clock, Preferences &preferences);

    QByteArray publicKey() const { return key_.publicKey(); }
    // The code both screens show for this computer and the peer's key.
    QString comparisonCode(const QByteArray &peerKey) const;

    struct SignedRequest {
        QString detail;
        quint64 counter = 0;
    };
    // A state-changing request to the peer; its counter is kept across restarts.
    SignedRequest signRequest(DeviceCommand command, const QString &receiverId);
    // The reply to a signed request carries the request's counter back.
    QString signReply(DeviceCommand reply, const QString &receiverId, quint64 requestCounter) const;

    // The counter of a request from the keyed peer, or why it is refused.
    std::variant<quint64, QString> checkRequest(const NetworkDevice &peer, DeviceCommand command,
                                                const std::optional<QString> &detail) const;
    // Why a reply to our signed request is not the peer's, or nothing when it is.
    std::optional<QString> checkReply(const NetworkDevice &peer, DeviceCommand reply,
                                      const std::optional<QString> &detail, quint64 requestCounter) const;

    // A HEALTH_CHECK detail that asks for the key.
    KeyChallenge newChallenge() const;
    // The answer detail to a key challenge.
    QString answerChallenge(const KeyChallenge &challenge) const;
    // The key proved by the answer of peerId to the challenge, if it proves one.
    std::optional<QByteArray> provedKey(const QString &peerId, const KeyChallenge &challenge,
                                        const std::optional<QString> &detail) const;

private:
    std::optional<SignedStamp> checkedStamp(const NetworkDevice &peer, DeviceCommand command,
                                            const std::optional<QString> &detail, QString &reason) const;
    qint64 nowMs() const;

    IdentityKey key_;
    QString localIdentity_;
    Clock &clock_;
    Preferences &preferences_;
    quint64 lastSentCounter_ = 0;
};

} // namespace pellow
