#include "FakePeerLink.h"

namespace pellow::test {

namespace {
QString wireText(DeviceCommand command)
{
    switch (command) {
    case DeviceCommand::healthCheck:
        return QStringLiteral("HEALTH_CHECK");
    case DeviceCommand::released:
        return QStringLiteral("RELEASED");
    case DeviceCommand::connected:
        return QStringLiteral("CONNECTED");
    case DeviceCommand::pleaseRelease:
        return QStringLiteral("PLEASE_RELEASE");
    case DeviceCommand::operationSuccess:
        return QStringLiteral("OP_SUCCESS");
    case DeviceCommand::operationFailed:
        break;
    }
    return QStringLiteral("OP_FAILED");
}
} // namespace

void FakePeerLink::setPeer(bool present)
{
    peer_.reset();
    if (present)
        peer_ = NetworkDevice{QStringLiteral("peer-1"), QStringLiteral("Other Computer"), QStringLiteral("10.0.0.2"),
                              7000, clock_.wallNow(), true, clock_.wallNow()};
}

void FakePeerLink::sendCommand(DeviceCommand command, std::function<void(bool)> completion)
{
    sent.append(wireText(command));
    if (!completion)
        completion = [](bool) {};
    if (!peer_) {
        clock_.post([completion] { completion(false); });
        return;
    }
    const Answer answer = command == DeviceCommand::pleaseRelease ? releaseAnswer : Answer::success;
    if (answer == Answer::never) {
        withheld_.push_back(std::move(completion));
        return;
    }
    clock_.schedule(answerTime, [completion, success = answer == Answer::success] { completion(success); });
}

void FakePeerLink::answerWithheld(bool success)
{
    for (const auto &completion : std::exchange(withheld_, {}))
        completion(success);
}

} // namespace pellow::test
