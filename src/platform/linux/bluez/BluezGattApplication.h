#pragma once

#include "platform/BleTypes.h"
#include "platform/linux/bluez/BluezExportedObjects.h"

namespace pellow::bluez {

// Our GATT database as bluetoothd reads it through RegisterApplication: an
// object manager root, one primary service and its characteristics below
// it. A notify characteristic has NotifyAcquired, so that bluetoothd hands
// it a socket with AcquireNotify (and StartNotify where that fails). The
// method calls become signals carrying the call, for the owner to answer.
class BluezGattApplication final : public BluezExportedObjects {
    Q_OBJECT
public:
    static inline const QString kRoot = QStringLiteral("/com/pellow/ble/gatt");

    BluezGattApplication(const BleServiceDefinition &service, SenderCheck isBluez, QObject *parent = nullptr);

    const BleServiceDefinition &definition() const { return definition_; }
    const QUuid &service() const { return definition_.uuid; }
    // The characteristic's object path; empty for one not in the service.
    QString characteristicPath(const QUuid &characteristic) const;
    // Keeps the characteristic's Value property at what was last notified.
    void setValue(const QString &path, const QByteArray &value);

Q_SIGNALS:
    // WriteValue; device is the writing central's object path (empty when
    // bluetoothd gave none) and offset the position of a long write's part.
    void writeValue(const QDBusMessage &call, const QUuid &characteristic, const QByteArray &value,
                    const QString &device, quint16 offset);
    void acquireNotify(const QDBusMessage &call, const QUuid &characteristic, const QString &device, quint16 mtu);
    void startNotify(const QDBusMessage &call, const QUuid &characteristic);
    void stopNotify(const QDBusMessage &call, const QUuid &characteristic);

protected:
    bool handleCall(const QDBusMessage &message, const QDBusConnection &connection) override;
    QString methodsXml(const QString &interface) const override;

private:
    BleServiceDefinition definition_;
    QMap<QString, QUuid> characteristics_; // path → UUID
    QMap<QString, QByteArray> readable_;   // path → the value a read gives
};

} // namespace pellow::bluez
