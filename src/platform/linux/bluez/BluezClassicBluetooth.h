#pragma once

#include "BluezPairingAgent.h"
#include "BluezTypes.h"
#include "platform/ClassicBluetooth.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

#include <memory>
#include <optional>

class QEventLoop;

namespace pellow::bluez {

// Classic Bluetooth on BlueZ 5 over the system bus, for the worker process:
// every call blocks, with a time limit, while the event loop keeps answering
// BlueZ's calls to the pairing agent. The default adapter is the first one
// in path order; only its devices are seen.
class BluezClassicBluetooth final : public QObject, public ClassicBluetooth {
    Q_OBJECT
public:
    BluezClassicBluetooth();
    // Stops a discovery this object started and unregisters its agent.
    ~BluezClassicBluetooth() override;

    Power power() override;
    QList<PairedDevice> pairedDevices() override;
    std::optional<Device> deviceWithAddress(const QString &address, Clock::Seconds searchTime) override;
    bool isConnected(const Device &device) override;
    qint8 rssi(const Device &device) override;
    ConnectionAttempt openConnection(const Device &device, Clock::Seconds timeLimit) override;
    Removal removePairing(const Device &device, Clock::Seconds timeLimit) override;

private Q_SLOTS:
    void interfacesAdded(const QDBusMessage &message);

private:
    QDBusConnection bus();
    QDBusMessage call(const QString &service, const QString &path, const QString &interface, const QString &method,
                      const QVariantList &args, Clock::Seconds timeLimit);
    QDBusMessage callBluez(const QString &path, const QString &interface, const QString &method,
                           const QVariantList &args, Clock::Seconds timeLimit);
    std::optional<ManagedObjects> managedObjects();
    // The default adapter's path; empty when there is none.
    QString adapter(const ManagedObjects &objects);
    bool isAdapterDevice(const InterfaceMap &interfaces, const QString &address) const;
    std::optional<QVariant> deviceProperty(const Device &device, const QString &name);
    void registerAgent();
    void startDiscovery();
    void stopDiscovery();

    std::optional<QDBusConnection> bus_;
    QString adapterPath_;
    std::unique_ptr<BluezPairingAgent> agent_;
    bool agentRegistered_ = false;
    bool discovering_ = false;
    QString wantedAddress_;
    QString foundPath_;
    QEventLoop *searching_ = nullptr;
};

} // namespace pellow::bluez
