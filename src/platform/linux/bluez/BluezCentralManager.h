#pragma once

#include "platform/BleCentralManager.h"
#include "platform/linux/bluez/BluezDiscovery.h"
#include "platform/linux/bluez/BluezLeAdapter.h"
#include "platform/linux/bluez/BluezObjectTree.h"

#include <QDBusConnection>
#include <QHash>
#include <QSet>

#include <functional>

namespace pellow::bluez {

// The GATT client side on BlueZ. A peripheral is a Device1 object path of the
// default adapter. Advertisements come from discovery: a device that BlueZ
// reports seen (its RSSI set) while we scan. BlueZ resolves every service of
// a connected device on its own; discovery here looks the services and
// characteristics up under the device path once ServicesResolved is true.
//
// One link joins two computers whichever side made it. A connection that
// found the link already up (the other computer connected to us first) is
// ended here by letting go of it, not by Device1.Disconnect, which would end
// the other computer's use of the link as well.
class BluezCentralManager final : public BleCentralManager {
    Q_OBJECT
public:
    explicit BluezCentralManager(const QDBusConnection &bus, QObject *parent = nullptr);

    BleManagerState state() const override { return adapter_.state(); }
    void startScan(const QList<QUuid> &serviceUuids, bool allowDuplicates) override;
    void stopScan() override;
    PeripheralState peripheralState(const QString &peripheral) const override;
    void connectPeripheral(const QString &peripheral) override;
    void cancelConnection(const QString &peripheral) override;
    void discoverServices(const QString &peripheral, const QList<QUuid> &serviceUuids) override;
    void discoverCharacteristics(const QString &peripheral, const QUuid &service,
                                 const QList<QUuid> &characteristicUuids) override;
    void setNotifyValue(const QString &peripheral, const QUuid &service, const QUuid &characteristic,
                        bool enabled) override;
    void writeValue(const QString &peripheral, const QUuid &service, const QUuid &characteristic,
                    const QByteArray &value) override;

private:
    struct Peripheral {
        PeripheralState state = PeripheralState::disconnected;
        // Our Connect() made the link (it was down before).
        bool ownsLink = false;
        // Counts connections, so that answers for an ended one are dropped.
        quint64 session = 0;
        std::optional<QList<QUuid>> servicesWanted;
        QSet<QString> notifying; // characteristic paths
    };

    void onDeviceChanged(const QString &path, const QVariantMap &changed);
    void onCharacteristicChanged(const QString &path, const QVariantMap &changed);
    void onDeviceRemoved(const QString &path);
    void onAdapterLost();
    void report(const QString &path);
    void reportSeen();
    void answerServices(const QString &peripheral);
    void ended(const QString &peripheral, const BleError &error);
    bool isOurDevice(const QString &path) const;
    QString servicePath(const QString &peripheral, const QUuid &service) const;
    QString characteristicPath(const QString &peripheral, const QUuid &service, const QUuid &characteristic) const;
    // A GATT call on a characteristic; onReply runs only while the connection it was made on lasts.
    void callCharacteristic(const QString &peripheral, const QString &path, const QString &method,
                            const QVariantList &args, std::function<void(const QDBusMessage &)> onReply);
    void later(std::function<void()> action);

    QDBusConnection bus_;
    BluezObjectTree tree_;
    BluezLeAdapter adapter_;
    BluezDiscovery discovery_;
    bool scanning_ = false;
    bool allowDuplicates_ = false;
    QList<QUuid> scanUuids_;
    QSet<QString> reported_; // in this scan, when duplicates are not wanted
    QHash<QString, Peripheral> peripherals_;
};

} // namespace pellow::bluez
