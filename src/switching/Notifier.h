#pragma once

namespace pellow {

// Tells the user that the managed devices moved.
class Notifier {
public:
    virtual ~Notifier() = default;
    virtual void notifyDevicesMovedHere() = 0;
    virtual void notifySomeDevicesMovedHere() = 0;
    virtual void notifyDevicesMovedToOtherMac() = 0;
};

} // namespace pellow
