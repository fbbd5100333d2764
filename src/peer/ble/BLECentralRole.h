#pragma once

#include "core/Clock.h"
#include "peer/NetworkDevice.h"
#include "platform/BleTypes.h"

#include <QHash>
#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

namespace pellow {

class BleCentralManager;
class PeerRegistry;

// The sending side of the BLE link: scans for the peer-link service, records
// every peer it sees, connects to the saved peer's peripheral, subscribes to
// its replies and writes one request at a time. Every failure resets the link
// and scans again; a request made while the link is not ready is held for a
// short while. All its delays run on the clock.
class BLECentralRole : public QObject {
    Q_OBJECT
public:
    // Receives the reply text, or nothing for every kind of failure. Always
    // called exactly once, on a later step of the main thread.
    using Completion = std::function<void(const std::optional<QString> &reply)>;

    static constexpr Clock::Seconds connectionReadinessTimeout{8};
    static constexpr Clock::Seconds queuedCommandReadinessTimeout{5};

    // Acts on the manager's current state at once; both collaborators must
    // outlive the role.
    BLECentralRole(BleCentralManager &manager, Clock &clock, PeerRegistry &registry, QObject *parent = nullptr);

    // A connected peripheral, its command characteristic and replies switched on.
    bool isReady() const;
    // Makes sure a connection to the saved peer exists or is being made.
    void connectToRegisteredPeer();
    // Writes a request and waits replyTimeout for its reply.
    void writeCommand(const QString &message, Clock::Seconds replyTimeout, Completion completion);
    // Holds a request until the link is ready, for at most queuedCommandReadinessTimeout.
    void queueCommand(const QString &message, Clock::Seconds replyTimeout, Completion completion);
    // Ends the link, the scan and every request.
    void stop();

    // The last peer record a peripheral advertised, if it advertised one.
    std::optional<NetworkDevice> recordAdvertisedBy(const QString &peripheral) const;

private:
    struct QueuedCommand {
        QString message;
        Clock::Seconds replyTimeout;
        Completion completion;
    };

    // Link (BLECentralRole.cpp)
    void stateUpdated(BleManagerState state);
    void startScanning(Clock::Seconds delay);
    void scanNow();
    void peripheralDiscovered(const BleAdvertisement &advertisement);
    std::optional<std::pair<QString, QString>> findPeripheral(const NetworkDevice &saved) const;
    void connectTo(const QString &peripheral, const QString &advertisedId, const char *logLine);
    void scheduleReadinessTimeout(const QString &reason);
    void peripheralConnected(const QString &peripheral);
    void peripheralDisconnected(const QString &peripheral, const BleError &error);
    void peripheralConnectFailed(const QString &peripheral, const BleError &error);
    void clearCharacteristics();
    void resetConnection(const QString &reason);
    void markReachable(const QString &id, bool reachable);

    // Discovery (BLECentralDiscovery.cpp)
    void servicesDiscovered(const QString &peripheral, const QList<QUuid> &services, const BleError &error);
    void characteristicsDiscovered(const QString &peripheral, const std::optional<QList<QUuid>> &characteristics,
                                   const BleError &error);
    void notificationStateUpdated(const QString &peripheral, const QUuid &characteristic, bool notifying,
                                  const BleError &error);
    void completeIfReady();

    // Requests (BLECentralRequests.cpp)
    void replyTimedOut();
    void queuedCommandTimedOut();
    void valueUpdated(const QString &peripheral, const QUuid &characteristic, const QByteArray &value);
    void valueWritten(const QString &peripheral, const BleError &error);
    void failQueuedCommand();
    void failPendingCommand();
    Completion takePendingCompletion();
    void deliver(Completion completion, const std::optional<QString> &reply);

    bool isConnectedPeripheral(const QString &peripheral) const;

    BleCentralManager &manager_;
    Clock &clock_;
    QPointer<PeerRegistry> registry_;
    std::optional<QString> connectedPeripheral_;
    bool hasCommandCharacteristic_ = false;
    bool hasResponseCharacteristic_ = false;
    bool isResponseReady_ = false;
    // Record id → the peripheral last seen advertising it.
    QHash<QString, QString> discoveredPeripherals_;
    // Peripheral → the record it advertised last.
    QHash<QString, NetworkDevice> advertisedRecords_;
    std::optional<QString> peerAdvertisedID_;
    // A later scan replaces one still waiting: the scan checks the link when it runs.
    ScheduledTask delayedScan_;
    ScheduledTask connectionTimeout_;
    Completion pendingCompletion_;
    ScheduledTask pendingTimeout_;
    std::optional<QueuedCommand> queuedCommand_;
    ScheduledTask queuedCommandTimeout_;
};

} // namespace pellow
