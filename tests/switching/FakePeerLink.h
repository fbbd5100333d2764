#pragma once

#include "core/Clock.h"
#include "peer/PeerLink.h"

#include <QStringList>

#include <vector>

namespace pellow::test {

// A saved peer (or none) that answers PLEASE_RELEASE as scripted after
// answerTime; the reports RELEASED and CONNECTED are always acknowledged.
class FakePeerLink final : public PeerLink {
public:
    enum class Answer { success, failed, never };

    explicit FakePeerLink(Clock &clock) : clock_(clock) {}

    void setPeer(bool present);
    // Delivers the answers that Answer::never held back.
    void answerWithheld(bool success);

    Answer releaseAnswer = Answer::success;
    Clock::Seconds answerTime{0.5};
    // Wire texts of the commands sent, in order.
    QStringList sent;

    std::optional<NetworkDevice> activePeer() const override { return peer_; }
    void sendCommand(DeviceCommand command, std::function<void(bool)> completion) override;

private:
    Clock &clock_;
    std::optional<NetworkDevice> peer_;
    std::vector<std::function<void(bool)>> withheld_;
};

} // namespace pellow::test
