#pragma once

#include "core/Clock.h"
#include "peer/NetworkDevice.h"

#include <QList>
#include <QObject>
#include <QSet>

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

    // Makes the device the one saved peer, pinning the key it published.
    void setPeer(const NetworkDevice &device);
    // The saved peer's first answer that proved a key: pinned from now on.
    void pinKey(const QString &id, const QByteArray &publicKey);
    // A verified request of the keyed peer: no counter up to this one is accepted again.
    void acceptCounter(const QString &id, quint64 counter);
    // The keyed peer answered with a signature from this address.
    void moveKeyedPeer(const QString &id, const QString &host, int port);
    // A record with the keyed saved peer's id that may not move it: it
    // publishes another key or none, or a new address not yet proved.
    bool isForeignRecordOfKeyedPeer(const NetworkDevice &device) const;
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
    // A record with the keyed peer's own key at another address: it moves
    // there once that address answers with the key.
    void keyedPeerSeenElsewhere(const pellow::NetworkDevice &record);

private:
    void setDiscovered(const QList<NetworkDevice> &devices);
    void scheduleSave();
    // Applies the change to the saved entry with this id, then saves now.
    template <typename Change>
    void changeSaved(const QString &id, Change change);

    Preferences &preferences_;
    Clock &clock_;
    const ComputerName &computerName_;
    mutable std::mutex identityMutex_;
    QList<NetworkDevice> networkDevices_;
    QList<NetworkDevice> discovered_;
    ScheduledTask pendingSave_;
    // Records already logged as unable to move the keyed peer.
    QSet<QString> loggedForeignRecords_;
};

} // namespace pellow
