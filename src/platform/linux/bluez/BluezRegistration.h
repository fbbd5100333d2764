#pragma once

#include "platform/BleTypes.h"
#include "platform/linux/bluez/BluezExportedObjects.h"

#include <QDBusConnection>
#include <QObject>

#include <memory>

namespace pellow::bluez {

// One registration of our objects with one of bluetoothd's managers on the
// adapter: an application with GattManager1, an advertisement with
// LEAdvertisingManager1. One call at a time: objects that replace others
// are registered once the others are unregistered; a registration that the
// adapter took with it when it went is made again when an adapter is back.
class BluezRegistration : public QObject {
    Q_OBJECT
public:
    BluezRegistration(const QDBusConnection &bus, QString managerInterface, QString what, QObject *parent = nullptr);
    // Unregisters, without waiting for the answer.
    ~BluezRegistration() override;

    // The objects to register from now on; nothing to have none.
    void want(std::shared_ptr<BluezExportedObjects> objects);
    const std::shared_ptr<BluezExportedObjects> &wanted() const { return wanted_; }
    // True while the wanted objects are registered with the adapter.
    bool isRegistered() const { return exported_ && exported_ == wanted_ && registered_; }
    // The adapter's path, empty when there is none.
    void setAdapter(const QString &adapter);

Q_SIGNALS:
    // bluetoothd answered the registration of the objects wanted at the time.
    void answered(const pellow::BleError &error);

private:
    void reconcile();
    QDBusMessage managerCall(const QString &method, const QString &path) const;

    QDBusConnection bus_;
    QString interface_;
    QString what_;
    QString adapter_;
    std::shared_ptr<BluezExportedObjects> wanted_;
    std::shared_ptr<BluezExportedObjects> exported_;
    QString registeredAt_;
    bool registered_ = false;
    bool busy_ = false;
    // A refused registration is not tried again until something changes.
    bool refused_ = false;
};

} // namespace pellow::bluez
