/*
 * Answers commands through the clock: with failure if no peer is saved at the time of sending,
 * otherwise with the scripted result after answerTime, or not until answerWithheld is called.
 */
#include "FakePeerLink.h"

namespace pellow::test {

void FakePeerLink::setPeer(bool present)
{
    peer_.reset();
    if (present)
        peer_ = NetworkDevice{QStringLiteral("peer-1"),
                              QStringLiteral("Other Computer"),
                              QStringLiteral("10.0.0.2"),
                              7000,
                              clock_.wallNow(),
                              true,
                              clock_.wallNow()};
}

void FakePeerLink::sendCommand(DeviceCommand command, std::function<void(bool)> completion)
{
    sent.append(commandText(command));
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
    // The list is emptied before the callbacks run, so one that sends again and is withheld waits
    // for the next call instead of changing the vector being looped over.
    for (const auto &completion : std::exchange(withheld_, {}))
        completion(success);
}

} // namespace pellow::test
