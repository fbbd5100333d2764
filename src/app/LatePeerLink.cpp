/*
 * Passes both calls to the attached target; without one, a given completion still runs, so its
 * caller is not left waiting.
 */
#include "app/LatePeerLink.h"

namespace pellow {

std::optional<NetworkDevice> LatePeerLink::activePeer() const
{
    return target_ ? target_->activePeer() : std::nullopt;
}

void LatePeerLink::sendCommand(DeviceCommand command, std::function<void(bool success)> completion)
{
    if (target_)
        target_->sendCommand(command, std::move(completion));
    else if (completion)
        completion(false);
}

} // namespace pellow
