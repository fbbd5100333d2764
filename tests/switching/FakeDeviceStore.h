#pragma once

#include "bluetooth/DeviceStore.h"
#include "core/Clock.h"

#include <QMap>
#include <QStringList>

#include <deque>
#include <vector>

namespace pellow::test {

// The managed device store on a clock: queued operations run one
// after another, each taking workerTime, and complete on the clock after the
// device's flag was updated, as the real store does.
class FakeDeviceStore final : public DeviceStore {
public:
    explicit FakeDeviceStore(Clock &clock) : clock_(clock) {}

    void addDevice(const QString &id, bool connected = false);
    void setConnected(const QString &id, bool connected);
    // Outcomes of the device's next connects, in order; once used up, connects succeed.
    void scriptConnects(const QString &id, const std::vector<bool> &outcomes);
    // Every further connect of the device fails.
    void failAllConnects(const QString &id);
    void failUnregister(const QString &id);

    // Each queued operation as "connect <id>" or "unregister <id>", in queue order.
    QStringList operations;
    Clock::Seconds workerTime{1.0};

    QList<BluetoothPeripheral> peripherals() const override { return devices_; }
    ConnectionStatus connectionStatus() const override;
    void queueConnect(const BluetoothPeripheral &device, std::function<void()> completion) override;
    void queueUnregister(const BluetoothPeripheral &device, std::function<void(bool)> completion) override;

private:
    struct Script {
        std::deque<bool> connects;
        bool connectsByDefault = true;
        bool unregisters = true;
    };
    // Runs work after the operations queued before it, like a serial queue.
    void enqueue(std::function<void()> work);
    BluetoothPeripheral *find(const QString &id);

    Clock &clock_;
    QList<BluetoothPeripheral> devices_;
    QMap<QString, Script> scripts_;
    Clock::Seconds queueFreeAt_{0};
};

} // namespace pellow::test
