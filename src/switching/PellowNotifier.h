#pragma once

#include "switching/Notifier.h"

#include <QString>

namespace pellow {

class ComputerName;
class DeviceStore;
class NotificationCenter;
class PeerLink;

// Tells the user, with one short title, that the managed devices moved. The
// title is composed when called, from the devices and the saved peer of that
// moment; a notification the user has not permitted is dropped, not queued.
class PellowNotifier final : public Notifier {
public:
    PellowNotifier(const DeviceStore &devices, const PeerLink &peerLink, const ComputerName &computerName,
                   NotificationCenter &center);

    void notifyDevicesMovedHere() override;
    void notifySomeDevicesMovedHere() override;
    void notifyDevicesMovedToOtherMac() override;

private:
    QString deviceWord() const;
    QString thisComputerName() const;
    QString peerName() const;
    void deliver(const QString &title);

    const DeviceStore &devices_;
    const PeerLink &peerLink_;
    const ComputerName &computerName_;
    NotificationCenter &center_;
};

} // namespace pellow
