/*
 * Keeps at most one peripheral chosen and drives it from scan to connection, and back to a scan
 * when the link ends. An advertisement is stored, passed to the registry and, if it matches a
 * saved peer, leads to connectTo(); peripheralConnected() then hands over to service discovery.
 * connectedPeripheral_ is the state the rest hangs on: it is set when connecting begins, not when
 * it succeeds, it blocks scanning, and it decides which events count. Failures clear it before a
 * new scan is scheduled.
 */
#include "peer/ble/BLECentralRole.h"

#include "core/Log.h"
#include "peer/PeerRecords.h"
#include "peer/PeerRegistry.h"
#include "peer/ble/GattLayout.h"
#include "peer/protocol/PeerNames.h"
#include "platform/BleCentralManager.h"

#include <algorithm>

namespace pellow {

namespace {
const QString kRegisteredPeerNotReady = QStringLiteral("registered peer was not ready");
constexpr Clock::Seconds kScanAfterReset{1};
constexpr Clock::Seconds kScanAfterFailedConnect{2};
} // namespace

BLECentralRole::BLECentralRole(BleCentralManager &manager, Clock &clock, PeerRegistry &registry, QObject *parent)
    : QObject(parent), manager_(manager), clock_(clock), registry_(&registry)
{
    using M = BleCentralManager;
    connect(&manager_, &M::stateChanged, this, &BLECentralRole::stateUpdated);
    connect(&manager_, &M::peripheralDiscovered, this, &BLECentralRole::peripheralDiscovered);
    connect(&manager_, &M::peripheralConnected, this, &BLECentralRole::peripheralConnected);
    connect(&manager_, &M::peripheralDisconnected, this, &BLECentralRole::peripheralDisconnected);
    connect(&manager_, &M::peripheralConnectFailed, this, &BLECentralRole::peripheralConnectFailed);
    connect(&manager_, &M::servicesDiscovered, this, &BLECentralRole::servicesDiscovered);
    connect(&manager_, &M::characteristicsDiscovered, this,
            [this](const QString &peripheral, const QUuid &, const std::optional<QList<QUuid>> &characteristics,
                   const BleError &error) { characteristicsDiscovered(peripheral, characteristics, error); });
    connect(&manager_, &M::notificationStateUpdated, this, &BLECentralRole::notificationStateUpdated);
    connect(&manager_, &M::valueUpdated, this, &BLECentralRole::valueUpdated);
    connect(&manager_, &M::valueWritten, this, [this](const QString &peripheral, const QUuid &, const BleError &error) {
        valueWritten(peripheral, error);
    });
    // The manager may be powered on already and then send no change, so its present state is
    // handled by hand, after the signals are connected.
    stateUpdated(manager_.state());
}

// The flags can outlast a link whose end has not been reported yet, so the manager is asked for
// the live state too.
bool BLECentralRole::isReady() const
{
    return connectedPeripheral_ &&
           manager_.peripheralState(*connectedPeripheral_) == BleCentralManager::PeripheralState::connected &&
           hasCommandCharacteristic_ && isResponseReady_;
}

bool BLECentralRole::isConnectedPeripheral(const QString &peripheral) const
{
    // An empty optional equals no string, so once the link is given up, late events of its
    // peripheral are dropped.
    return connectedPeripheral_ == peripheral;
}

std::optional<NetworkDevice> BLECentralRole::recordAdvertisedBy(const QString &peripheral) const
{
    const auto found = advertisedRecords_.constFind(peripheral);
    if (found == advertisedRecords_.constEnd())
        return std::nullopt;
    return *found;
}

void BLECentralRole::stateUpdated(BleManagerState state)
{
    if (state == BleManagerState::poweredOn)
        startScanning(Clock::Seconds(0));
    else
        log::info(log::NetworkService, "BLE central state: %ld", static_cast<int>(state));
}

void BLECentralRole::startScanning(Clock::Seconds delay)
{
    if (manager_.state() != BleManagerState::poweredOn)
        return;
    if (delay <= Clock::Seconds(0)) {
        scanNow();
        return;
    }
    QPointer<BLECentralRole> self(this);
    delayedScan_.cancel();
    delayedScan_ = clock_.schedule(delay, [self] {
        if (self)
            self->scanNow();
    });
}

void BLECentralRole::scanNow()
{
    // Checked again because a delayed scan may run after the power state changed or a peripheral
    // was chosen.
    if (manager_.state() != BleManagerState::poweredOn || connectedPeripheral_)
        return;
    // Stopping first makes this a restart when a scan is already running.
    manager_.stopScan();
    manager_.startScan({gatt::serviceUuid}, true);
    log::info(log::NetworkService, "BLE central scanning started");
}

void BLECentralRole::peripheralDiscovered(const BleAdvertisement &advertisement)
{
    if (!registry_)
        return;
    const std::optional<QString> name = advertisement.localName ? advertisement.localName : advertisement.name;
    const std::optional<NetworkDevice> record =
        deviceFromBle(name, advertisement.peripheral, registry_->localIdentity(), clock_.wallNow());
    if (!record)
        return;
    log::info(log::NetworkService, "BLE discovered peer");
    const QString &peripheral = advertisement.peripheral;
    // Stored even for peers that are not saved, so that connectToRegisteredPeer() can connect
    // without a new scan once the user saves one.
    discoveredPeripherals_.insert(record->id, peripheral);
    advertisedRecords_.insert(peripheral, *record);
    QPointer<PeerRegistry> registry = registry_;
    // The registry is updated on a later step, outside this handler, and may be gone by then,
    // hence the guarded pointer and the copied record.
    clock_.post([registry, device = *record] {
        if (registry)
            registry->recordDiscoveredDevice(device);
    });
    const QList<NetworkDevice> &saved = registry_->networkDevices();
    if (std::none_of(saved.begin(), saved.end(),
                     [&](const NetworkDevice &entry) { return isSamePeer(entry, *record); }))
        return;
    // A link to another peripheral, even one still being made, is not given up for this one.
    if (connectedPeripheral_ && *connectedPeripheral_ != peripheral)
        return;
    if (manager_.peripheralState(peripheral) == BleCentralManager::PeripheralState::connected && isResponseReady_)
        return;
    connectTo(peripheral, record->id, "BLE connecting to registered peer");
}

void BLECentralRole::connectTo(const QString &peripheral, const QString &advertisedId, const char *logLine)
{
    log::info(log::NetworkService, logLine);
    // Set before the connect call, so that an event it causes already passes
    // isConnectedPeripheral().
    connectedPeripheral_ = peripheral;
    peerAdvertisedID_ = advertisedId;
    manager_.connectPeripheral(peripheral);
    scheduleReadinessTimeout(kRegisteredPeerNotReady);
    manager_.stopScan();
}

// Returns the advertised id and its peripheral. An exact id wins; otherwise an advertised id with
// the same short form as the saved one will do.
std::optional<std::pair<QString, QString>> BLECentralRole::findPeripheral(const NetworkDevice &saved) const
{
    if (const auto exact = discoveredPeripherals_.constFind(saved.id); exact != discoveredPeripherals_.constEnd())
        return std::pair(exact.key(), exact.value());
    const QString wanted = shortIdentity(saved.id);
    for (auto it = discoveredPeripherals_.constBegin(); it != discoveredPeripherals_.constEnd(); ++it)
        if (shortIdentity(it.key()) == wanted)
            return std::pair(it.key(), it.value());
    return std::nullopt;
}

// Can be called repeatedly: a ready link is left alone, and one under way gets a fresh readiness
// deadline instead of a second connect.
void BLECentralRole::connectToRegisteredPeer()
{
    if (!registry_)
        return;
    if (connectedPeripheral_) {
        if (isReady())
            return;
        switch (manager_.peripheralState(*connectedPeripheral_)) {
        case BleCentralManager::PeripheralState::connected:
        case BleCentralManager::PeripheralState::connecting:
            scheduleReadinessTimeout(kRegisteredPeerNotReady);
            return;
        case BleCentralManager::PeripheralState::disconnecting:
            // The pending disconnect event will clear the link and start the next scan.
            return;
        case BleCentralManager::PeripheralState::disconnected:
            // The reset empties connectedPeripheral_, so the search below can choose anew. It also
            // fails a request that is already queued. The scan it schedules does nothing if a
            // peripheral has been chosen by then.
            resetConnection(QStringLiteral("registered peer connection is stale"));
            break;
        }
    }
    // The first saved entry with a known peripheral is used.
    for (const NetworkDevice &entry : registry_->networkDevices()) {
        const std::optional<std::pair<QString, QString>> found = findPeripheral(entry);
        if (found && !connectedPeripheral_) {
            connectTo(found->second, found->first, "BLE connecting to newly registered peer");
            return;
        }
    }
    if (!connectedPeripheral_)
        startScanning(Clock::Seconds(0));
}

// Replaces the running deadline instead of adding to it. A peripheral that connects seven seconds
// after connectTo() has until second fifteen to become ready, because peripheralConnected() starts
// the eight seconds again.
void BLECentralRole::scheduleReadinessTimeout(const QString &reason)
{
    connectionTimeout_.cancel();
    QPointer<BLECentralRole> self(this);
    connectionTimeout_ = clock_.schedule(connectionReadinessTimeout, [self, reason] {
        if (!self)
            return;
        // This task is already running, so its handle is dropped before the reset cancels
        // connectionTimeout_.
        self->connectionTimeout_ = ScheduledTask();
        self->resetConnection(reason);
    });
}

void BLECentralRole::peripheralConnected(const QString &peripheral)
{
    if (!isConnectedPeripheral(peripheral))
        return;
    log::info(log::NetworkService, "BLE connected to peripheral");
    // What was found on an earlier connection does not count for this one; discovery has to set
    // the flags again.
    clearCharacteristics();
    scheduleReadinessTimeout(QStringLiteral("connected peer was not ready"));
    manager_.discoverServices(peripheral, {gatt::serviceUuid});
}

void BLECentralRole::clearCharacteristics()
{
    hasCommandCharacteristic_ = false;
    hasResponseCharacteristic_ = false;
    isResponseReady_ = false;
}

void BLECentralRole::markReachable(const QString &id, bool reachable)
{
    // Posted with its own copy of the id, since callers clear peerAdvertisedID_ right after or
    // before this call.
    QPointer<PeerRegistry> registry = registry_;
    clock_.post([registry, id, reachable] {
        if (registry)
            registry->updateReachability(id, reachable, true);
    });
}

// The common way out for a link that failed while the role still held it. It ends both the queued
// and the written request without a reply.
void BLECentralRole::resetConnection(const QString &reason)
{
    log::info(log::NetworkService, "BLE resetting peer connection: %{public}s", reason);
    // Both are emptied before the connection is cancelled, so the disconnect event that follows is
    // taken for a stranger's and does not repeat the clean-up.
    const std::optional<QString> id = std::exchange(peerAdvertisedID_, std::nullopt);
    const std::optional<QString> peripheral = std::exchange(connectedPeripheral_, std::nullopt);
    clearCharacteristics();
    cancelAndForget(connectionTimeout_);
    failQueuedCommand();
    failPendingCommand();
    if (id)
        markReachable(*id, false);
    if (peripheral)
        manager_.cancelConnection(*peripheral);
    startScanning(kScanAfterReset);
}

void BLECentralRole::peripheralDisconnected(const QString &peripheral, const BleError &error)
{
    log::info(log::NetworkService, "BLE disconnected from peripheral: %s", error.value_or(QStringLiteral("clean")));
    if (!isConnectedPeripheral(peripheral))
        return;
    // The same clean-up as in resetConnection(), but without cancelling a connection that has
    // already ended.
    clearCharacteristics();
    if (peerAdvertisedID_)
        markReachable(*peerAdvertisedID_, false);
    connectedPeripheral_.reset();
    peerAdvertisedID_.reset();
    cancelAndForget(connectionTimeout_);
    failQueuedCommand();
    failPendingCommand();
    startScanning(kScanAfterReset);
}

void BLECentralRole::peripheralConnectFailed(const QString &peripheral, const BleError &error)
{
    log::error(log::NetworkService, "BLE failed to connect: %s", error.value_or(QStringLiteral("unknown")));
    if (!isConnectedPeripheral(peripheral))
        return;
    connectedPeripheral_.reset();
    clearCharacteristics();
    cancelAndForget(connectionTimeout_);
    failQueuedCommand();
    // Waits two seconds, twice as long as after a reset, before looking for the peer again.
    startScanning(kScanAfterFailedConnect);
}

void BLECentralRole::stop()
{
    // Cancelled first, so that a scan still waiting cannot start after the role has stopped.
    cancelAndForget(delayedScan_);
    manager_.stopScan();
    if (connectedPeripheral_)
        manager_.cancelConnection(*connectedPeripheral_);
    connectedPeripheral_.reset();
    peerAdvertisedID_.reset();
    clearCharacteristics();
    discoveredPeripherals_.clear();
    advertisedRecords_.clear();
    cancelAndForget(connectionTimeout_);
    // The completions still run, without a reply, on a later step. Unlike a reset, stopping
    // reports no peer as unreachable and schedules no scan.
    failQueuedCommand();
    failPendingCommand();
}

} // namespace pellow
