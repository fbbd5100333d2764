#pragma once

#include "peer/PeerLink.h"

namespace pellow {

// The device manager is created before the peer link and reaches it through
// this stand-in, which forwards once the peer link exists. Before that there
// is no peer and every command fails at once.
class LatePeerLink final : public PeerLink {
public:
    void attach(PeerLink &target) { target_ = &target; }

    std::optional<NetworkDevice> activePeer() const override;
    void sendCommand(DeviceCommand command, std::function<void(bool success)> completion = {}) override;

private:
    PeerLink *target_ = nullptr;
};

} // namespace pellow
