/*
 * Maps scanning, connecting and GATT work onto bluetoothd's D-Bus objects. Changes in tree_ drive
 * the reports of devices, lost links and new values, while requests go out through callAsync() and
 * are answered by signals. A peripheral is named by its device object path, and its entry in
 * peripherals_ holds the state and a session number. That number rises with each connection
 * attempt and each end, so a reply meant for an earlier connection is recognised and dropped. GATT
 * requests need a connected peripheral whose services are already in the tree.
 */
#include "platform/linux/bluez/BluezCentralManager.h"

#include "platform/linux/bluez/BluezErrorCodes.h"
#include "platform/linux/dbus/AsyncCall.h"

namespace pellow::bluez {

namespace {

// bluetoothd ends an ATT transaction after 30 s.
constexpr int kGattCallTimeoutMs = 35000;
// A connection has no time limit of its own; this only bounds a daemon that never answers.
constexpr int kConnectTimeoutMs = 120000;

const QString kRssi = QStringLiteral("RSSI");
const QString kUuid = QStringLiteral("UUID");

// A missing property gives an empty list. Text that is no UUID becomes a null QUuid and stays in
// the list.
QList<QUuid> uuids(const QVariant &texts)
{
    QList<QUuid> list;
    for (const QString &text : texts.toStringList())
        list.append(QUuid::fromString(text));
    return list;
}

// An empty filter accepts every UUID.
bool wanted(const QList<QUuid> &filter, const QUuid &uuid)
{
    return filter.isEmpty() || filter.contains(uuid);
}

QString lostText()
{
    return QStringLiteral("The connection to the peripheral ended");
}

} // namespace

BluezCentralManager::BluezCentralManager(const QDBusConnection &bus, QObject *parent)
    : BleCentralManager(parent), bus_(bus), tree_(bus), adapter_(tree_), discovery_(bus)
{
    connect(&adapter_, &BluezLeAdapter::stateChanged, this, [this](BleManagerState state) {
        // Done before the signal goes out, so a scan that a slot starts in response is not undone
        // here.
        if (state != BleManagerState::poweredOn) {
            // As on other systems, a scan does not outlive the adapter's power.
            scanning_ = false;
            discovery_.forget();
        }
        Q_EMIT stateChanged(state);
    });
    connect(&adapter_, &BluezLeAdapter::adapterChanged, this, &BluezCentralManager::onAdapterLost);
    connect(&discovery_, &BluezDiscovery::started, this, &BluezCentralManager::reportSeen);
    connect(&tree_, &BluezObjectTree::interfacesAdded, this, [this](const QString &path, const QStringList &added) {
        // BlueZ also keeps objects for devices it merely remembers; an RSSI shows that the device
        // is being received now.
        if (added.contains(kDeviceInterface) && tree_.properties(path, kDeviceInterface).contains(kRssi))
            report(path);
    });
    connect(&tree_, &BluezObjectTree::interfacesRemoved, this, [this](const QString &path, const QStringList &removed) {
        if (removed.contains(kDeviceInterface))
            onDeviceRemoved(path);
    });
    connect(&tree_, &BluezObjectTree::propertiesChanged, this,
            [this](const QString &path, const QString &interface, const QVariantMap &changed) {
                if (interface == kDeviceInterface)
                    onDeviceChanged(path, changed);
                else if (interface == kGattCharacteristicInterface)
                    onCharacteristicChanged(path, changed);
            });
}

// Lets the caller return before its answer is signalled, so that early failures arrive the same
// way as replies from the bus. Actions still queued when this object is destroyed are discarded by
// Qt.
void BluezCentralManager::later(std::function<void()> action)
{
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

// The test for an empty adapter path is needed: an object without an Adapter property also yields
// an empty path, and the two would compare equal.
bool BluezCentralManager::isOurDevice(const QString &path) const
{
    return !adapter_.path().isEmpty() &&
           tree_.property(path, kDeviceInterface, QStringLiteral("Adapter")).value<QDBusObjectPath>().path() ==
               adapter_.path();
}

// May be called during a scan: the new filter replaces the old one and devices already reported
// are reported again. The members are set before discovery starts because report() reads them as
// soon as devices turn up.
void BluezCentralManager::startScan(const QList<QUuid> &serviceUuids, bool allowDuplicates)
{
    scanning_ = true;
    allowDuplicates_ = allowDuplicates;
    scanUuids_ = serviceUuids;
    reported_.clear();
    QStringList texts;
    for (const QUuid &uuid : serviceUuids)
        texts << uuidText(uuid);
    QVariantMap filter{{QStringLiteral("Transport"), QStringLiteral("le")},
                       {QStringLiteral("DuplicateData"), allowDuplicates}};
    // Left out when empty, so that the discovery is not limited by service.
    if (!texts.isEmpty())
        filter.insert(QStringLiteral("UUIDs"), texts);
    discovery_.start(filter);
}

void BluezCentralManager::stopScan()
{
    scanning_ = false;
    discovery_.stop();
}

// Emits one device if it passes the scan's conditions. It reads the full properties from the tree,
// not just the ones that changed, so an advertisement is complete even when only the RSSI moved.
void BluezCentralManager::report(const QString &path)
{
    if (!scanning_ || !isOurDevice(path) || (!allowDuplicates_ && reported_.contains(path)))
        return;
    const QVariantMap props = tree_.properties(path, kDeviceInterface);
    BleAdvertisement advertisement;
    advertisement.peripheral = path;
    advertisement.serviceUuids = uuids(props.value(QStringLiteral("UUIDs")));
    // The filter is checked here as well as in bluetoothd, since the tree also holds devices that
    // other programs' discoveries found. One matching UUID is enough.
    if (!scanUuids_.isEmpty() && std::none_of(scanUuids_.cbegin(), scanUuids_.cend(), [&](const QUuid &uuid) {
            return advertisement.serviceUuids.contains(uuid);
        }))
        return;
    // BlueZ keeps the name an advertisement carried as Name; Alias is what the system calls the device.
    if (props.contains(QStringLiteral("Name")))
        advertisement.localName = props.value(QStringLiteral("Name")).toString();
    if (props.contains(QStringLiteral("Alias")))
        advertisement.name = props.value(QStringLiteral("Alias")).toString();
    // Marked only after passing the filter, so a device whose UUIDs become known later can still
    // be reported.
    reported_.insert(path);
    Q_EMIT peripheralDiscovered(advertisement);
}

// Runs once discovery has started. Devices this scan has already reported are skipped by report()
// unless duplicates are allowed.
void BluezCentralManager::reportSeen()
{
    // Devices that another discovery keeps seen do not change when ours starts.
    for (const QString &path : tree_.paths(kDeviceInterface))
        if (tree_.properties(path, kDeviceInterface).contains(kRssi))
            report(path);
}

// For a path without an entry this is the state of a default-constructed Peripheral, and no entry
// is created.
BleCentralManager::PeripheralState BluezCentralManager::peripheralState(const QString &peripheral) const
{
    return peripherals_.value(peripheral).state;
}

// Starts a connection whose outcome comes as peripheralConnected or peripheralConnectFailed. A
// call for a peripheral that is connected or connecting does nothing and gives no further signal.
void BluezCentralManager::connectPeripheral(const QString &peripheral)
{
    if (!tree_.has(peripheral, kDeviceInterface) || !isOurDevice(peripheral)) {
        later([this, peripheral] { Q_EMIT peripheralConnectFailed(peripheral, QStringLiteral("Unknown peripheral")); });
        return;
    }
    Peripheral &entry = peripherals_[peripheral];
    if (entry.state == PeripheralState::connected || entry.state == PeripheralState::connecting)
        return;
    entry.state = PeripheralState::connecting;
    // Captured by the reply handler below. If this attempt is session 1 and is cancelled, the
    // number becomes 2 and the late reply no longer matches.
    const quint64 session = ++entry.session;
    // Read before Connect is sent, as afterwards it could not be told who brought the link up.
    const bool linkWasUp = tree_.property(peripheral, kDeviceInterface, QStringLiteral("Connected")).toBool();
    const QDBusMessage call =
        QDBusMessage::createMethodCall(kService, peripheral, kDeviceInterface, QStringLiteral("Connect"));
    callAsync(
        bus_, call, this,
        [this, peripheral, session, linkWasUp](const QDBusMessage &reply) {
            // Looked up again because the reference taken outside may no longer be valid when the
            // reply comes.
            Peripheral &entry = peripherals_[peripheral];
            if (entry.session != session || entry.state != PeripheralState::connecting)
                return;
            // A link that already exists is as good as a new one, so this error counts as success.
            if (isError(reply) && reply.errorName() != error::alreadyConnected) {
                entry.state = PeripheralState::disconnected;
                Q_EMIT peripheralConnectFailed(peripheral, errorText(reply));
                return;
            }
            entry.state = PeripheralState::connected;
            // If the device was already connected, another program may be using the link, and
            // cancelConnection() will then leave it up.
            entry.ownsLink = !linkWasUp;
            entry.servicesWanted.reset();
            entry.notifying.clear();
            Q_EMIT peripheralConnected(peripheral);
        },
        kConnectTimeoutMs);
}

// Ends an attempt or a connection. What happens depends on who brought the link up: our own is
// disconnected, one that was there before is only released.
void BluezCentralManager::cancelConnection(const QString &peripheral)
{
    const auto it = peripherals_.find(peripheral);
    if (it == peripherals_.end())
        return;
    Peripheral &entry = *it;
    const QDBusMessage disconnect =
        QDBusMessage::createMethodCall(kService, peripheral, kDeviceInterface, QStringLiteral("Disconnect"));
    switch (entry.state) {
    case PeripheralState::connecting:
        // bluetoothd gives up the attempt; its answer to Connect is dropped.
        ++entry.session;
        entry.state = PeripheralState::disconnected;
        if (!tree_.property(peripheral, kDeviceInterface, QStringLiteral("Connected")).toBool())
            bus_.send(disconnect);
        break;
    case PeripheralState::connected:
        if (entry.ownsLink) {
            entry.state = PeripheralState::disconnecting;
            const quint64 session = entry.session;
            // The end is reported by this reply or by Connected turning false, whichever comes
            // first. ended() changes session and state, so the second finds nothing left to do. An
            // error in the reply is not looked at.
            callAsync(bus_, disconnect, this, [this, peripheral, session](const QDBusMessage &) {
                const Peripheral &entry = peripherals_.value(peripheral);
                if (entry.session == session && entry.state == PeripheralState::disconnecting)
                    ended(peripheral, BleError());
            });
        } else {
            // The link stays up for others, so our notifications have to be stopped one by one;
            // with our own link the disconnect ends them.
            for (const QString &path : std::as_const(entry.notifying))
                bus_.send(QDBusMessage::createMethodCall(kService, path, kGattCharacteristicInterface,
                                                         QStringLiteral("StopNotify")));
            entry.state = PeripheralState::disconnecting;
            const quint64 session = entry.session;
            // No change of Connected will follow here, so the end is reported by a queued call,
            // unless the device is lost first and the session has moved on.
            later([this, peripheral, session] {
                if (peripherals_.value(peripheral).session == session)
                    ended(peripheral, BleError());
            });
        }
        break;
    case PeripheralState::disconnected:
    case PeripheralState::disconnecting:
        break;
    }
}

void BluezCentralManager::ended(const QString &peripheral, const BleError &error)
{
    Peripheral &entry = peripherals_[peripheral];
    // The entry is reset but not erased, so that session numbers continue. Were they to start
    // over, a late reply from an old session 1 would match a new one. Everything is reset before
    // the signal, so a slot can connect again at once.
    entry = Peripheral{PeripheralState::disconnected, false, entry.session + 1, std::nullopt, {}};
    Q_EMIT peripheralDisconnected(peripheral, error);
}

void BluezCentralManager::onDeviceChanged(const QString &path, const QVariantMap &changed)
{
    // Comes before the lookup below, because slots of the report may call connectPeripheral() and
    // add an entry, which could invalidate an iterator.
    if (changed.contains(kRssi))
        report(path);
    const auto it = peripherals_.constFind(path);
    if (it == peripherals_.cend())
        return;
    // While connecting, Connected turning false is ignored and the reply to Connect decides. When
    // disconnecting, the loss was asked for and is reported without an error.
    const PeripheralState state = it->state;
    if (changed.contains(QStringLiteral("Connected")) && !changed.value(QStringLiteral("Connected")).toBool() &&
        (state == PeripheralState::connected || state == PeripheralState::disconnecting))
        ended(path, state == PeripheralState::disconnecting ? BleError() : BleError(lostText()));
    else if (changed.value(QStringLiteral("ServicesResolved")).toBool() && it->servicesWanted)
        answerServices(path);
}

void BluezCentralManager::onDeviceRemoved(const QString &path)
{
    // Should the device come back during the same scan, it is reported again.
    reported_.remove(path);
    const auto it = peripherals_.find(path);
    if (it == peripherals_.end())
        return;
    switch (it->state) {
    case PeripheralState::connected:
        ended(path, lostText());
        break;
    case PeripheralState::disconnecting:
        ended(path, BleError());
        break;
    case PeripheralState::connecting:
        // The reply to Connect may still arrive; with a new session number it is dropped and the
        // failure is not signalled twice.
        ++it->session;
        it->state = PeripheralState::disconnected;
        Q_EMIT peripheralConnectFailed(path, QStringLiteral("The peripheral went away"));
        break;
    case PeripheralState::disconnected:
        break;
    }
}

// Points discovery at the current adapter and ends what the old one carried. peripherals_.keys()
// is a separate list, so slots that add entries during the loop do not disturb it. Peripherals
// that still belong to the current adapter keep their state.
void BluezCentralManager::onAdapterLost()
{
    discovery_.setAdapter(adapter_.path());
    // Every device belonged to the adapter that went (or to bluetoothd, gone with it).
    for (const QString &path : peripherals_.keys())
        if (!tree_.has(path, kDeviceInterface) || !isOurDevice(path))
            onDeviceRemoved(path);
}

// BlueZ delivers a notification as a change of the characteristic's Value, so other property
// changes are ignored.
void BluezCentralManager::onCharacteristicChanged(const QString &path, const QVariantMap &changed)
{
    const auto value = changed.constFind(QStringLiteral("Value"));
    if (value == changed.cend())
        return;
    // The object knows just its parent, so the peripheral is found in two steps: characteristic to
    // service, service to device.
    const QString service =
        tree_.property(path, kGattCharacteristicInterface, QStringLiteral("Service")).value<QDBusObjectPath>().path();
    const QString peripheral =
        tree_.property(service, kGattServiceInterface, QStringLiteral("Device")).value<QDBusObjectPath>().path();
    // Also covers a parent missing from the tree, where the path is empty and has no connected
    // entry.
    if (peripheralState(peripheral) != PeripheralState::connected)
        return;
    Q_EMIT valueUpdated(peripheral,
                        QUuid::fromString(tree_.property(path, kGattCharacteristicInterface, kUuid).toString()),
                        value->toByteArray());
}

// Answers from the tree once bluetoothd has resolved the services. The request waits in
// servicesWanted until then, and onDeviceChanged() answers it when ServicesResolved turns true.
void BluezCentralManager::discoverServices(const QString &peripheral, const QList<QUuid> &serviceUuids)
{
    if (peripheralState(peripheral) != PeripheralState::connected) {
        later([this, peripheral] { Q_EMIT servicesDiscovered(peripheral, {}, QStringLiteral("Not connected")); });
        return;
    }
    Peripheral &entry = peripherals_[peripheral];
    entry.servicesWanted = serviceUuids;
    if (tree_.property(peripheral, kDeviceInterface, QStringLiteral("ServicesResolved")).toBool()) {
        const quint64 session = entry.session;
        later([this, peripheral, session] {
            // A property change may have answered in the meantime and cleared servicesWanted;
            // without this test the same request would be answered twice.
            if (peripherals_.value(peripheral).session == session && peripherals_.value(peripheral).servicesWanted)
                answerServices(peripheral);
        });
    }
}

void BluezCentralManager::answerServices(const QString &peripheral)
{
    Peripheral &entry = peripherals_[peripheral];
    const QList<QUuid> filter = entry.servicesWanted.value_or(QList<QUuid>());
    // Cleared before the signal, so a slot may ask again and its request is kept.
    entry.servicesWanted.reset();
    QList<QUuid> found;
    for (const QString &path : tree_.paths(kGattServiceInterface)) {
        const QVariantMap props = tree_.properties(path, kGattServiceInterface);
        const QUuid uuid = QUuid::fromString(props.value(kUuid).toString());
        // A UUID that the peripheral offers twice is listed once, in line with servicePath(),
        // which returns the first match.
        if (props.value(QStringLiteral("Device")).value<QDBusObjectPath>().path() == peripheral &&
            wanted(filter, uuid) && !found.contains(uuid))
            found.append(uuid);
    }
    Q_EMIT servicesDiscovered(peripheral, found, BleError());
}

QString BluezCentralManager::servicePath(const QString &peripheral, const QUuid &service) const
{
    for (const QString &path : tree_.paths(kGattServiceInterface)) {
        const QVariantMap props = tree_.properties(path, kGattServiceInterface);
        if (props.value(QStringLiteral("Device")).value<QDBusObjectPath>().path() == peripheral &&
            QUuid::fromString(props.value(kUuid).toString()) == service)
            return path;
    }
    return {};
}

// UUIDs are unique neither across services nor across peripherals, so the search is bound to the
// service's object path. The result is empty if the service or the characteristic is unknown.
QString BluezCentralManager::characteristicPath(const QString &peripheral, const QUuid &service,
                                                const QUuid &characteristic) const
{
    const QString parent = servicePath(peripheral, service);
    if (parent.isEmpty())
        return {};
    for (const QString &path : tree_.paths(kGattCharacteristicInterface)) {
        const QVariantMap props = tree_.properties(path, kGattCharacteristicInterface);
        if (props.value(QStringLiteral("Service")).value<QDBusObjectPath>().path() == parent &&
            QUuid::fromString(props.value(kUuid).toString()) == characteristic)
            return path;
    }
    return {};
}

// Answers from the tree without a call over the bus. An unknown service gives std::nullopt with an
// error, whereas a service with no matching characteristic gives an empty list and no error.
void BluezCentralManager::discoverCharacteristics(const QString &peripheral, const QUuid &service,
                                                  const QList<QUuid> &characteristicUuids)
{
    const QString parent =
        peripheralState(peripheral) == PeripheralState::connected ? servicePath(peripheral, service) : QString();
    if (parent.isEmpty()) {
        later([this, peripheral, service] {
            Q_EMIT characteristicsDiscovered(peripheral, service, std::nullopt, QStringLiteral("Service not found"));
        });
        return;
    }
    QList<QUuid> found;
    for (const QString &path : tree_.paths(kGattCharacteristicInterface)) {
        const QVariantMap props = tree_.properties(path, kGattCharacteristicInterface);
        const QUuid uuid = QUuid::fromString(props.value(kUuid).toString());
        if (props.value(QStringLiteral("Service")).value<QDBusObjectPath>().path() == parent &&
            wanted(characteristicUuids, uuid))
            found.append(uuid);
    }
    later([this, peripheral, service, found] {
        Q_EMIT characteristicsDiscovered(peripheral, service, found, BleError());
    });
}

// Calls a method on a characteristic and passes the reply on only while the same connection lasts.
// After an end onReply is not called; peripheralDisconnected has then told the caller. The limit
// of 35 s outlasts bluetoothd's own 30 s, so its error normally arrives before the call times out
// here.
void BluezCentralManager::callCharacteristic(const QString &peripheral, const QString &path, const QString &method,
                                             const QVariantList &args,
                                             std::function<void(const QDBusMessage &)> onReply)
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, kGattCharacteristicInterface, method);
    call.setArguments(args);
    const quint64 session = peripherals_.value(peripheral).session;
    callAsync(
        bus_, call, this,
        [this, peripheral, session, onReply = std::move(onReply)](const QDBusMessage &reply) {
            if (peripherals_.value(peripheral).session == session)
                onReply(reply);
        },
        kGattCallTimeoutMs);
}

// Switches notifications and reports the resulting state. The characteristic must be in the tree,
// so services have to be resolved first.
void BluezCentralManager::setNotifyValue(const QString &peripheral, const QUuid &service, const QUuid &characteristic,
                                         bool enabled)
{
    const QString path = peripheralState(peripheral) == PeripheralState::connected
                             ? characteristicPath(peripheral, service, characteristic)
                             : QString();
    if (path.isEmpty()) {
        later([this, peripheral, characteristic] {
            Q_EMIT notificationStateUpdated(peripheral, characteristic, false,
                                            QStringLiteral("Characteristic not found"));
        });
        return;
    }
    callCharacteristic(peripheral, path, enabled ? QStringLiteral("StartNotify") : QStringLiteral("StopNotify"), {},
                       [this, peripheral, characteristic, path, enabled](const QDBusMessage &reply) {
                           // Already on for us, or already off: the state asked for holds.
                           const bool holds = !isError(reply) || (enabled && reply.errorName() == error::inProgress) ||
                                              (!enabled && reply.errorName() == error::failed);
                           // A StartNotify answered with inProgress gives true and no error; any
                           // other error gives false with its text.
                           const bool notifying = enabled && holds;
                           // Kept so that cancelConnection() knows what to stop on a link it does
                           // not own.
                           if (notifying)
                               peripherals_[peripheral].notifying.insert(path);
                           else
                               peripherals_[peripheral].notifying.remove(path);
                           Q_EMIT notificationStateUpdated(peripheral, characteristic, notifying,
                                                           holds ? BleError() : BleError(errorText(reply)));
                       });
}

// Writes a value and answers with valueWritten, at once queued if the characteristic cannot be
// found, otherwise when bluetoothd replies.
void BluezCentralManager::writeValue(const QString &peripheral, const QUuid &service, const QUuid &characteristic,
                                     const QByteArray &value)
{
    const QString path = peripheralState(peripheral) == PeripheralState::connected
                             ? characteristicPath(peripheral, service, characteristic)
                             : QString();
    if (path.isEmpty()) {
        later([this, peripheral, characteristic] {
            Q_EMIT valueWritten(peripheral, characteristic, QStringLiteral("Characteristic not found"));
        });
        return;
    }
    // A request is a write with response, so a reply without error means the peripheral has
    // acknowledged the value.
    const QVariantMap options{{QStringLiteral("type"), QStringLiteral("request")}};
    callCharacteristic(peripheral, path, QStringLiteral("WriteValue"), {value, options},
                       [this, peripheral, characteristic](const QDBusMessage &reply) {
                           Q_EMIT valueWritten(peripheral, characteristic,
                                               isError(reply) ? BleError(errorText(reply)) : BleError());
                       });
}

} // namespace pellow::bluez
