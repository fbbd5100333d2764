#pragma once

#include "peer/NetworkDevice.h"
#include "peer/protocol/DeviceCommand.h"

#include <functional>
#include <optional>

namespace pellow {

// What the device manager and the notifier need of the peer link.
class PeerLink {
public:
    virtual ~PeerLink() = default;

    virtual std::optional<NetworkDevice> activePeer() const = 0;
    // completion (optional) runs once on the main thread; true exactly when
    // the peer answered OP_SUCCESS.
    virtual void sendCommand(DeviceCommand command, std::function<void(bool success)> completion = {}) = 0;
};

// What the peer link needs of the device manager: the peer's reports and requests.
class PeerRequestHandler {
public:
    virtual ~PeerRequestHandler() = default;

    virtual void handlePeerReleased() = 0;
    virtual void handlePeerConnected() = 0;
    // reply is called at most once, on the main thread, with the release's success.
    virtual void releaseForPeer(std::function<void(bool success)> reply) = 0;
};

} // namespace pellow
