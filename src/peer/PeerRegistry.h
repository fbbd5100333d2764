#pragma once

#include "NetworkDevice.h"
#include "core/Clock.h"

#include <QList>
#include <QObject>

#include <chrono>
#include <mutex>
#include <optional>

namespace pellow {

class ComputerName;
class Preferences;

// The data half of the peer link: this computer's identity and name, the
// saved peer (kept in the preferences) and the peers discovered since the
// transport started. Lists are read and changed on the main thread only.
class PeerRegistry : public QObject {
    Q_OBJECT
public:
    // How recently the saved peer must have answered to count as reachable.
    static constexpr std::chrono::seconds peerReachabilityFreshness{45};
    // Reachability changes come with every request and health check; their
    // writes are gathered into one per this interval.
    static constexpr std::chrono::seconds reachabilitySaveDelay{1};

    PeerRegistry(Preferences &preferences, Clock &clock, const ComputerName &computerName, QObject *parent = nullptr);
    // Writes a gathered save that is still due.
    ~PeerRegistry() override;

    // Created and stored on first use; callable from any thread.
    QString localIdentity() const;
    QString localDisplayName() const;

    const QList<NetworkDevice> &networkDevices() const { return networkDevices_; }
    const QList<NetworkDevice> &discoveredNetworkDevices() const { return discovered_; }
    std::optional<NetworkDevice> activePeer() const;
    bool isPeerReachable() const;
    // Discovered peers that are neither this computer nor the saved peer.
    QList<NetworkDevice> discoverablePeers() const;
    bool isLocalDevice(const NetworkDevice &device) const;

    // Makes the device the one saved peer.
    void setPeer(const NetworkDevice &device);
    // Both save within reachabilitySaveDelay when they change the saved list.
    void recordDiscoveredDevice(const NetworkDevice &device);
    void updateReachability(const QString &id, bool reachable, bool persist);
    // Replaces the saved list without saving it (the settings view saves after editing).
    void setNetworkDevices(const QList<NetworkDevice> &devices);
    // After a transport change: nothing discovered, no saved peer active.
    void resetForNewTransport();

    void loadNetworkDevices();
    // Writes the saved list now.
    void saveNetworkDevices();

Q_SIGNALS:
    void networkDevicesChanged();
    void discoveredNetworkDevicesChanged();

private:
    void setDiscovered(const QList<NetworkDevice> &devices);
    void scheduleSave();

    Preferences &preferences_;
    Clock &clock_;
    const ComputerName &computerName_;
    mutable std::mutex identityMutex_;
    QList<NetworkDevice> networkDevices_;
    QList<NetworkDevice> discovered_;
    ScheduledTask pendingSave_;
};

} // namespace pellow
