/*
 * Keeps the managed devices with their connection flags and runs the worker commands that change
 * them. Connects and removals block a task on one serial queue, listings one on a second queue.
 * Each posts its outcome through clock_ to the main thread, where the flag is updated before the
 * completion is called. The list has no lock, so it must be changed on the main thread.
 */
#include "bluetooth/BluetoothPeripheralStore.h"

#include "core/Log.h"
#include "core/Preferences.h"

#include <algorithm>

namespace pellow {

// The constructing thread is remembered as the main thread, and setConnected compares against it;
// a store built elsewhere would change its list on the wrong thread.
BluetoothPeripheralStore::BluetoothPeripheralStore(Preferences &preferences, WorkerClient &workerClient, Clock &clock,
                                                   QObject *parent)
    : QObject(parent), preferences_(preferences), workerClient_(workerClient), clock_(clock),
      mainThread_(std::this_thread::get_id()), bluetoothQueue_(kQueueLabel), scanQueue_(kScanQueueLabel)
{
    loadPeripherals();
}

void BluetoothPeripheralStore::loadPeripherals()
{
    const QStringList addresses =
        preferences_.stringListValue(PreferenceKeys::managedDeviceAddresses).value_or(QStringList());
    const QMap<QString, QString> names = loadDeviceNames();
    QList<BluetoothPeripheral> loaded;
    // A device without a stored name shows its address. All flags start false, so a reload forgets
    // connections seen before.
    for (const QString &address : addresses)
        loaded.append({address, names.value(address, address), false});
    peripherals_ = loaded;
    Q_EMIT peripheralsChanged();
    log::info(log::BluetoothConnector, "loaded %ld managed Bluetooth devices", peripherals_.size());
}

QMap<QString, QString> BluetoothPeripheralStore::loadDeviceNames() const
{
    const QVariantMap stored = preferences_.mapValue(PreferenceKeys::deviceNames).value_or(QVariantMap());
    QMap<QString, QString> names;
    for (auto it = stored.cbegin(); it != stored.cend(); ++it) {
        // One value of another type discards the names already collected too, and loadPeripherals
        // then shows addresses for all devices.
        if (it.value().typeId() != QMetaType::QString)
            return {};
        names.insert(it.key(), it.value().toString());
    }
    return names;
}

ConnectionStatus BluetoothPeripheralStore::connectionStatus() const
{
    const auto connected = std::count_if(peripherals_.cbegin(), peripherals_.cend(),
                                         [](const BluetoothPeripheral &p) { return p.isConnected; });
    // An empty list must be caught here, since 0 of 0 would otherwise count as all connected. With
    // three devices, two connected give partial.
    if (peripherals_.isEmpty() || connected == 0)
        return ConnectionStatus::allDisconnected;
    return connected == peripherals_.size() ? ConnectionStatus::allConnected : ConnectionStatus::partial;
}

bool BluetoothPeripheralStore::hasConnectedPeripheral() const
{
    return std::any_of(peripherals_.cbegin(), peripherals_.cend(),
                       [](const BluetoothPeripheral &p) { return p.isConnected; });
}

void BluetoothPeripheralStore::markConnected(const QString &address)
{
    setConnected(address, true);
}

void BluetoothPeripheralStore::markDisconnected(const QString &address)
{
    setConnected(address, false);
}

void BluetoothPeripheralStore::setConnected(const QString &address, bool connected)
{
    // From another thread the call posts itself to the main thread and returns at once, so the
    // flag may still be old when the caller goes on.
    if (std::this_thread::get_id() != mainThread_) {
        clock_.post([this, address, connected] { setConnected(address, connected); });
        return;
    }
    const auto it = std::find_if(peripherals_.begin(), peripherals_.end(),
                                 [&](const BluetoothPeripheral &p) { return p.id == address; });
    // Addresses that are not managed are ignored, and a flag that already has the value sends no
    // signal.
    if (it == peripherals_.end() || it->isConnected == connected)
        return;
    it->isConnected = connected;
    // The list changed in place, so say so.
    Q_EMIT peripheralsChanged();
}

void BluetoothPeripheralStore::connectPeripheral(const BluetoothPeripheral &device, std::function<void()> completion)
{
    const BluetoothWorkerResult result =
        workerClient_.run(BluetoothWorkerCommand::connect, device.id, kConnectTimeLimit);
    // Device and result are captured by value, because this runs after the function may have
    // returned and the caller's reference may be gone.
    clock_.post([this, device, result, completion = std::move(completion)] {
        if (result.kind == BluetoothWorkerResult::Kind::success) {
            markConnected(device.id);
            log::info(log::BluetoothConnector, "connect: SUCCESS %s", device.name);
        } else {
            // Every other outcome, a timeout included, clears the flag.
            markDisconnected(device.id);
            log::error(log::BluetoothConnector, "connect: FAILED %s", device.name);
        }
        if (completion)
            completion();
    });
}

void BluetoothPeripheralStore::unregisterPeripheral(const BluetoothPeripheral &device,
                                                    std::function<void(bool success)> completion)
{
    const BluetoothWorkerResult result =
        workerClient_.run(BluetoothWorkerCommand::unregister, device.id, kUnregisterTimeLimit);
    // A device the worker no longer finds has no pairing left to remove, so notFound counts as
    // success.
    const bool success =
        result.kind == BluetoothWorkerResult::Kind::success || result.kind == BluetoothWorkerResult::Kind::notFound;
    clock_.post([this, device, success, completion = std::move(completion)] {
        if (success) {
            markDisconnected(device.id);
            log::info(log::BluetoothConnector, "unregister: released %s", device.name);
        } else {
            // The flag is left alone here: a failed removal does not show that the device has
            // disconnected.
            log::error(log::BluetoothConnector, "unregister: failed %s", device.name);
        }
        if (completion)
            completion(success);
    });
}

void BluetoothPeripheralStore::queueConnect(const BluetoothPeripheral &device, std::function<void()> completion)
{
    // The device is copied into the task, which can start long after the caller has returned. The
    // lambda is mutable so that the completion can be moved out of it.
    bluetoothQueue_.async([this, device, completion = std::move(completion)]() mutable {
        connectPeripheral(device, std::move(completion));
    });
}

void BluetoothPeripheralStore::queueUnregister(const BluetoothPeripheral &device,
                                               std::function<void(bool success)> completion)
{
    // Shares the queue with queueConnect, so a removal queued behind a connect waits until that
    // worker run has ended.
    bluetoothQueue_.async([this, device, completion = std::move(completion)]() mutable {
        unregisterPeripheral(device, std::move(completion));
    });
}

void BluetoothPeripheralStore::scanPairedDevices(Clock::Seconds timeLimit,
                                                 std::function<void(QList<BluetoothPeripheral>)> completion)
{
    scanQueue_.async([this, timeLimit, completion = std::move(completion)]() mutable {
        QList<BluetoothPeripheral> devices = workerClient_.listPaired(timeLimit);
        // Unlike the other completions, this one is called without a test for empty, so callers
        // must pass a function.
        clock_.post([devices = std::move(devices), completion = std::move(completion)] { completion(devices); });
    });
}

QString BluetoothPeripheralStore::symbolName(const QString &deviceName)
{
    // The first matching row wins, so the order matters: "Keyboard with Trackpad" gets the
    // keyboard symbol. The words are in lower case to match the lowered name.
    static const std::pair<QLatin1String, QLatin1String> rows[] = {
        {QLatin1String("keyboard"), QLatin1String("keyboard")},
        {QLatin1String("trackpad"), QLatin1String("rectangle.and.hand.point.up.left")},
        {QLatin1String("mouse"), QLatin1String("computermouse")},
    };
    const QString lower = deviceName.toLower();
    for (const auto &[word, symbol] : rows)
        if (lower.contains(word))
            return symbol;
    return QStringLiteral("dot.radiowaves.left.and.right");
}

} // namespace pellow
