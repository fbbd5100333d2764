#pragma once

#include "platform/BlePeripheralManager.h"
#include "platform/linux/bluez/BluezAdvertisement.h"
#include "platform/linux/bluez/BluezGattApplication.h"
#include "platform/linux/bluez/BluezLeAdapter.h"
#include "platform/linux/bluez/BluezNotifySocket.h"
#include "platform/linux/bluez/BluezObjectTree.h"
#include "platform/linux/bluez/BluezRegistration.h"

#include <QDBusConnection>
#include <QHash>
#include <QMap>

#include <optional>

namespace pellow::bluez {

// The GATT server and advertiser on BlueZ: our application and our
// advertisement, registered with the default adapter and registered again
// when bluetoothd or the adapter comes back.
//
// Notifications: bluetoothd hands a socket to us for a subscribing central
// (AcquireNotify); a value for a central with a socket of its own goes
// there, and a full socket is the full transmit queue. Any other value goes
// out as a PropertiesChanged of Value, which bluetoothd sends to every
// subscribed central. BlueZ 5.66 acquires one socket, for the first
// subscriber, and sends what it carries to every subscriber too; later
// releases give each central its own socket and send to that central only.
class BluezPeripheralManager final : public BlePeripheralManager {
    Q_OBJECT
public:
    explicit BluezPeripheralManager(const QDBusConnection &bus, QObject *parent = nullptr);

    BleManagerState state() const override { return adapter_.state(); }
    void addService(const BleServiceDefinition &service) override;
    void removeAllServices() override;
    void startAdvertising(const QString &localName, const QList<QUuid> &serviceUuids) override;
    void stopAdvertising() override;
    void respond(quint64 requestId, BleAttResult result) override;
    bool notify(const QUuid &characteristic, const QByteArray &value, const QString &central) override;

private:
    using SocketKey = QPair<QUuid, QString>; // characteristic, central

    void onWriteValue(const QDBusMessage &call, const QUuid &characteristic, const QByteArray &value,
                      const QString &device, quint16 offset);
    void onAcquireNotify(const QDBusMessage &call, const QUuid &characteristic, const QString &device, quint16 mtu);
    void dropSocket(const SocketKey &key);
    std::shared_ptr<BluezGattApplication> makeApplication(const BleServiceDefinition &service);
    void forgetAdapter();
    void reportMissingAdapter();
    void later(std::function<void()> action);

    QDBusConnection bus_;
    BluezObjectTree tree_;
    BluezLeAdapter adapter_;
    BluezRegistration application_;
    BluezRegistration advertisement_;
    std::shared_ptr<BluezGattApplication> gatt_;
    std::optional<QPair<QString, QList<QUuid>>> advertised_;
    // addService() calls still to be answered with serviceAdded().
    bool serviceReportDue_ = false;
    QHash<quint64, QDBusMessage> pendingWrites_;
    quint64 lastRequest_ = 0;
    // Children of this manager.
    QMap<SocketKey, BluezNotifySocket *> sockets_;
};

} // namespace pellow::bluez
