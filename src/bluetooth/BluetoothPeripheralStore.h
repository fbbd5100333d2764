#pragma once

#include "bluetooth/DeviceStore.h"
#include "bluetooth/WorkerClient.h"
#include "core/Clock.h"
#include "core/SerialQueue.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <functional>
#include <thread>

namespace pellow {

class Preferences;

// The managed devices: loaded from the preferences, published with their last
// known connection state, connected and unpaired one at a time through the
// worker client on the serial queue "com.pellow.bluetooth". Logs to
// "BluetoothConnector". Create it on the main thread.
class BluetoothPeripheralStore final : public QObject, public DeviceStore {
    Q_OBJECT
    Q_PROPERTY(QList<pellow::BluetoothPeripheral> peripherals READ peripherals NOTIFY peripheralsChanged)
public:
    static inline const QString kQueueLabel = QStringLiteral("com.pellow.bluetooth");
    static inline const QString kScanQueueLabel = QStringLiteral("com.pellow.bluetooth.scan");
    static constexpr Clock::Seconds kConnectTimeLimit{12.0};
    static constexpr Clock::Seconds kUnregisterTimeLimit{8.0};

    BluetoothPeripheralStore(Preferences &preferences, WorkerClient &workerClient, Clock &clock,
                             QObject *parent = nullptr);

    QList<BluetoothPeripheral> peripherals() const override { return peripherals_; }
    ConnectionStatus connectionStatus() const override;
    bool hasConnectedPeripheral() const;

    // Main thread: replaces the list from the preferences, every device disconnected.
    void loadPeripherals();
    // Any thread: address → name; empty when any value is not a text.
    QMap<QString, QString> loadDeviceNames() const;

    // Any thread: the change itself happens on the main thread.
    void markConnected(const QString &address);
    void markDisconnected(const QString &address);

    // Block the calling thread, which must not be the main thread, while the
    // worker runs; the completion runs on the main thread after the flag update.
    void connectPeripheral(const BluetoothPeripheral &device, std::function<void()> completion);
    void unregisterPeripheral(const BluetoothPeripheral &device, std::function<void(bool success)> completion);

    // Lists the paired devices through a worker on a thread of its own, so a
    // listing never waits for the connects and removals of the serial queue;
    // the completion runs on the main thread with the list (empty on failure).
    void scanPairedDevices(Clock::Seconds timeLimit, std::function<void(QList<BluetoothPeripheral>)> completion);

    // DeviceStore: one device's worker on the serial queue.
    void queueConnect(const BluetoothPeripheral &device, std::function<void()> completion) override;
    void queueUnregister(const BluetoothPeripheral &device, std::function<void(bool success)> completion) override;

    // A worker run is queued or under way on the serial queue.
    bool hasQueuedWork() const { return bluetoothQueue_.hasPendingTasks(); }

    // The symbol shown for a device of that name.
    static QString symbolName(const QString &deviceName);

Q_SIGNALS:
    void peripheralsChanged();

private:
    void setConnected(const QString &address, bool connected);

    Preferences &preferences_;
    WorkerClient &workerClient_;
    Clock &clock_;
    const std::thread::id mainThread_;
    QList<BluetoothPeripheral> peripherals_;
    // Last, so they are stopped first: their tasks use the members above.
    SerialQueue bluetoothQueue_;
    SerialQueue scanQueue_;
};

} // namespace pellow
