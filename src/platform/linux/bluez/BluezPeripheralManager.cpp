/*
 * Runs a GATT server and an advertisement on BlueZ and turns its D-Bus calls into the signals of
 * BlePeripheralManager. addService() and startAdvertising() only state what is wanted; the two
 * registrations carry it out once an adapter path is known, and again after the adapter changes.
 * Writes travel from bluetoothd through onWriteValue() to writeRequested() and wait in
 * pendingWrites_ until respond() answers them. Values travel through notify() to a central's
 * socket or, without one, to a bus signal. Losing the adapter clears the waiting writes and the
 * sockets.
 */
#include "platform/linux/bluez/BluezPeripheralManager.h"

#include "core/Log.h"
#include "platform/linux/bluez/BluezErrorCodes.h"

#include <QDBusUnixFileDescriptor>

#include <unistd.h>

namespace pellow::bluez {

namespace {

// Characteristics are compared by position, so the same two in swapped order make a different
// service and lead to a new application object. The size check comes first, which keeps index i
// valid in both lists.
bool sameService(const BleServiceDefinition &a, const BleServiceDefinition &b)
{
    if (a.uuid != b.uuid || a.characteristics.size() != b.characteristics.size())
        return false;
    for (qsizetype i = 0; i < a.characteristics.size(); ++i)
        if (a.characteristics[i].uuid != b.characteristics[i].uuid ||
            a.characteristics[i].properties != b.characteristics[i].properties ||
            a.characteristics[i].value != b.characteristics[i].value)
            return false;
    return true;
}

QDBusMessage valueChanged(const QString &path, const QByteArray &value)
{
    // A notification is this signal: bluetoothd watches the Value of a subscribed characteristic.
    QDBusMessage signal = QDBusMessage::createSignal(path, kPropertiesInterface, QStringLiteral("PropertiesChanged"));
    // The three arguments PropertiesChanged has by standard: the interface, the changed values,
    // and the names of properties invalidated without a value, here none.
    signal << kGattCharacteristicInterface << QVariantMap{{QStringLiteral("Value"), value}} << QStringList();
    return signal;
}

} // namespace

BluezPeripheralManager::BluezPeripheralManager(const QDBusConnection &bus, QObject *parent)
    : BlePeripheralManager(parent), bus_(bus), tree_(bus), adapter_(tree_),
      application_(bus, kGattManagerInterface, QStringLiteral("Application")),
      advertisement_(bus, kAdvertisingManagerInterface, QStringLiteral("Advertisement"))
{
    // The missing adapter can be reported only once the state is no longer unknown, so a due
    // report is looked at again on each change of state.
    connect(&adapter_, &BluezLeAdapter::stateChanged, this, [this](BleManagerState state) {
        Q_EMIT stateChanged(state);
        reportMissingAdapter();
    });
    connect(&adapter_, &BluezLeAdapter::adapterChanged, this, &BluezPeripheralManager::forgetAdapter);
    // Registrations repeated after an adapter comes back are answered here too. The flag is false
    // by then, so serviceAdded() is not emitted a second time for the same addService().
    connect(&application_, &BluezRegistration::answered, this, [this](const BleError &error) {
        if (!serviceReportDue_ || !gatt_)
            return;
        serviceReportDue_ = false;
        Q_EMIT serviceAdded(gatt_->service(), error);
    });
    connect(&advertisement_, &BluezRegistration::answered, this, [](const BleError &error) {
        if (error)
            log::error(log::NetworkService, "BLE advertising failed: %s", *error);
    });
}

// Runs the action from the event loop, so signals it emits do not reach the caller inside its own
// call. Qt drops the action if this manager is destroyed first.
void BluezPeripheralManager::later(std::function<void()> action)
{
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

void BluezPeripheralManager::addService(const BleServiceDefinition &service)
{
    // Set before want(), which can emit answered() at once when the objects cannot be exported.
    serviceReportDue_ = true;
    if (!gatt_ || !sameService(gatt_->definition(), service))
        gatt_ = makeApplication(service);
    // Also tries again a registration that bluetoothd refused before.
    application_.want(gatt_);
    if (application_.isRegistered()) {
        // An unchanged service that is already registered gets no new answer from bluetoothd, so
        // success is reported here. The conditions are tested again because the service or the
        // adapter may have gone before the action runs. Two calls in a row queue two actions, but
        // the first clears the flag and one report goes out.
        later([this] {
            if (serviceReportDue_ && gatt_ && application_.isRegistered()) {
                serviceReportDue_ = false;
                Q_EMIT serviceAdded(gatt_->service(), BleError());
            }
        });
    } else {
        // Without an adapter the registration makes no call, so no answer would ever settle the
        // report.
        later([this] { reportMissingAdapter(); });
    }
}

void BluezPeripheralManager::reportMissingAdapter()
{
    // While the first look at bluetoothd is on its way, the registration's answer reports.
    if (!serviceReportDue_ || !gatt_ || !adapter_.path().isEmpty() || adapter_.state() == BleManagerState::unknown)
        return;
    // Registered when an adapter comes.
    serviceReportDue_ = false;
    Q_EMIT serviceAdded(gatt_->service(), QStringLiteral("No Bluetooth adapter"));
}

std::shared_ptr<BluezGattApplication> BluezPeripheralManager::makeApplication(const BleServiceDefinition &service)
{
    // The check asks tree_ at the time of each call, so it follows bluetoothd when the daemon
    // restarts under a new bus name.
    auto application = std::make_shared<BluezGattApplication>(
        service, [this](const QDBusMessage &message) { return tree_.isBluez(message); });
    connect(application.get(), &BluezGattApplication::writeValue, this, &BluezPeripheralManager::onWriteValue);
    connect(application.get(), &BluezGattApplication::acquireNotify, this, &BluezPeripheralManager::onAcquireNotify);
    connect(application.get(), &BluezGattApplication::startNotify, this,
            [this](const QDBusMessage &call, const QUuid &characteristic) {
                bus_.send(call.createReply());
                // StartNotify does not say who subscribed.
                Q_EMIT centralSubscribed(QString(), characteristic);
            });
    connect(application.get(), &BluezGattApplication::stopNotify, this,
            [this](const QDBusMessage &call, const QUuid &characteristic) {
                bus_.send(call.createReply());
                Q_EMIT centralUnsubscribed(QString(), characteristic);
            });
    return application;
}

void BluezPeripheralManager::removeAllServices()
{
    // Cleared before the registration is told, so a late answer finds no service to report.
    gatt_.reset();
    serviceReportDue_ = false;
    application_.want(nullptr);
    // keys() returns a copy, which lets dropSocket() take entries out of sockets_ during the loop.
    for (const SocketKey &key : sockets_.keys())
        dropSocket(key);
}

void BluezPeripheralManager::startAdvertising(const QString &localName, const QList<QUuid> &serviceUuids)
{
    // Name and UUIDs are compared, the UUIDs in order. An equal request keeps the advertisement
    // object, so one that is already registered is not registered anew.
    const QPair<QString, QList<QUuid>> wanted{localName, serviceUuids};
    if (advertised_ == wanted) {
        // Also tries again a registration that bluetoothd refused before.
        advertisement_.want(advertisement_.wanted());
        return;
    }
    advertised_ = wanted;
    advertisement_.want(std::make_shared<BluezAdvertisement>(
        localName, serviceUuids, [this](const QDBusMessage &message) { return tree_.isBluez(message); }));
}

void BluezPeripheralManager::stopAdvertising()
{
    advertised_.reset();
    advertisement_.want(nullptr);
}

// Runs whenever the adapter changes, also when one arrives. The path handed on is already the new
// one: empty after hci0 goes, which leaves the registrations waiting, then that of the next
// adapter, which makes them register again.
void BluezPeripheralManager::forgetAdapter()
{
    // Whatever was registered with the adapter that went is gone; calls it made will not be answered.
    pendingWrites_.clear();
    for (const SocketKey &key : sockets_.keys())
        dropSocket(key);
    application_.setAdapter(adapter_.path());
    advertisement_.setAdapter(adapter_.path());
}

void BluezPeripheralManager::onWriteValue(const QDBusMessage &call, const QUuid &characteristic,
                                          const QByteArray &value, const QString &device, quint16 offset)
{
    // Parts of a long write are not put together: the requests here are short texts.
    if (offset != 0) {
        bus_.send(call.createErrorReply(error::notSupported, QStringLiteral("Long writes are not supported")));
        return;
    }
    BleWriteRequest request;
    // Ids count up from 1 and link a later respond() to the stored call.
    request.id = ++lastRequest_;
    request.central = device;
    request.characteristic = characteristic;
    if (!value.isEmpty())
        request.value = value;
    // Stored before the signal, because a directly connected slot may call respond() while
    // writeRequested() is still being emitted.
    pendingWrites_.insert(request.id, call);
    Q_EMIT writeRequested(request);
}

void BluezPeripheralManager::respond(quint64 requestId, BleAttResult result)
{
    // take() lets each request be answered once. An unknown id, a second answer, or one that comes
    // after forgetAdapter() yields a default message, which is not a method call and is ignored.
    const QDBusMessage call = pendingWrites_.take(requestId);
    if (call.type() != QDBusMessage::MethodCallMessage)
        return;
    if (result == BleAttResult::success)
        bus_.send(call.createReply());
    else
        bus_.send(call.createErrorReply(error::notSupported, QStringLiteral("Request not supported")));
}

void BluezPeripheralManager::onAcquireNotify(const QDBusMessage &call, const QUuid &characteristic,
                                             const QString &device, quint16 mtu)
{
    int remote = -1;
    std::unique_ptr<BluezNotifySocket> socket = BluezNotifySocket::create(remote, this);
    if (!socket) {
        // bluetoothd falls back to StartNotify.
        bus_.send(call.createErrorReply(error::notSupported, QStringLiteral("No socket available")));
        return;
    }
    // QDBusUnixFileDescriptor duplicates the descriptor, so our copy of the remote end is closed
    // right after. The MTU bluetoothd offered is returned unchanged.
    bus_.send(call.createReply({QVariant::fromValue(QDBusUnixFileDescriptor(remote)), QVariant::fromValue(mtu)}));
    ::close(remote);
    const SocketKey key{characteristic, device};
    // A central that subscribes again replaces its socket: the old one is taken out and reported
    // as unsubscribed before the new subscription is reported.
    dropSocket(key);
    BluezNotifySocket *added = socket.release();
    sockets_.insert(key, added);
    connect(added, &BluezNotifySocket::writable, this, &BlePeripheralManager::readyToUpdateSubscribers);
    // A replaced socket may still report its closing; comparing pointers keeps that from dropping
    // its successor under the same key.
    connect(added, &BluezNotifySocket::closed, this, [this, key, added] {
        if (sockets_.value(key) == added)
            dropSocket(key);
    });
    Q_EMIT centralSubscribed(device, characteristic);
}

void BluezPeripheralManager::dropSocket(const SocketKey &key)
{
    BluezNotifySocket *socket = sockets_.take(key);
    if (!socket)
        return;
    // Deleted later because this can run inside the socket's own closed() signal.
    socket->deleteLater();
    Q_EMIT centralUnsubscribed(key.second, key.first);
}

// False means only that the socket is full: the caller should send the value again after
// readyToUpdateSubscribers(). An unknown characteristic, or no service at all, returns true since
// waiting would not help.
bool BluezPeripheralManager::notify(const QUuid &characteristic, const QByteArray &value, const QString &central)
{
    const QString path = gatt_ ? gatt_->characteristicPath(characteristic) : QString();
    if (path.isEmpty())
        return true;
    // Stored before sending, so the application already holds the new value even when the socket
    // turns out to be full.
    gatt_->setValue(path, value);
    const SocketKey key{characteristic, central};
    if (BluezNotifySocket *socket = sockets_.value(key)) {
        switch (socket->send(value)) {
        case BluezNotifySocket::Sent::sent:
            return true;
        case BluezNotifySocket::Sent::full:
            return false;
        case BluezNotifySocket::Sent::closed:
            // Dropped from the event loop, since dropSocket() emits centralUnsubscribed() and that
            // should not happen inside notify(). The value itself still goes out below as a bus
            // signal.
            later([this, key, socket] {
                if (sockets_.value(key) == socket)
                    dropSocket(key);
            });
            break;
        }
    }
    bus_.send(valueChanged(path, value));
    return true;
}

} // namespace pellow::bluez
