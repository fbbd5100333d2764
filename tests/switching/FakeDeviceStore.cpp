/*
 * Simulates a device store on a test clock. A queued operation is recorded in operations at once,
 * but its effect and completion wait for the turn that enqueue books on the clock. Outcomes come
 * from scripts_, which is read when the operation runs, not when it is queued.
 */
#include "FakeDeviceStore.h"

#include <algorithm>

namespace pellow::test {

void FakeDeviceStore::addDevice(const QString &id, bool connected)
{
    devices_.append({id, id, connected});
}

void FakeDeviceStore::setConnected(const QString &id, bool connected)
{
    if (BluetoothPeripheral *device = find(id))
        device->isConnected = connected;
}

void FakeDeviceStore::scriptConnects(const QString &id, const std::vector<bool> &outcomes)
{
    scripts_[id].connects.assign(outcomes.begin(), outcomes.end());
}

void FakeDeviceStore::failAllConnects(const QString &id)
{
    scripts_[id].connectsByDefault = false;
}

void FakeDeviceStore::failUnregister(const QString &id)
{
    scripts_[id].unregisters = false;
}

ConnectionStatus FakeDeviceStore::connectionStatus() const
{
    const auto connected = std::count_if(devices_.begin(), devices_.end(), [](auto &d) { return d.isConnected; });
    // An empty store must stop here: the comparison below would find 0 of 0 connected and report
    // allConnected.
    if (devices_.isEmpty() || connected == 0)
        return ConnectionStatus::allDisconnected;
    return connected == devices_.size() ? ConnectionStatus::allConnected : ConnectionStatus::partial;
}

void FakeDeviceStore::queueConnect(const BluetoothPeripheral &device, std::function<void()> completion)
{
    operations.append(QStringLiteral("connect ") + device.id);
    // The id is copied because the caller's device may be gone when the work runs. The completion
    // carries no result, so the flag must be set before it is called.
    enqueue([this, id = device.id, completion = std::move(completion)] {
        Script &script = scripts_[id];
        bool connects = script.connectsByDefault;
        if (!script.connects.empty()) {
            connects = script.connects.front();
            script.connects.pop_front();
        }
        setConnected(id, connects);
        completion();
    });
}

void FakeDeviceStore::queueUnregister(const BluetoothPeripheral &device, std::function<void(bool)> completion)
{
    operations.append(QStringLiteral("unregister ") + device.id);
    enqueue([this, id = device.id, completion = std::move(completion)] {
        const bool removed = scripts_[id].unregisters;
        if (removed)
            setConnected(id, false);
        completion(removed);
    });
}

void FakeDeviceStore::enqueue(std::function<void()> work)
{
    const Clock::Seconds now = clock_.monotonicNow();
    // With a workerTime of 1, two operations queued at 0 run at 1 and 2; one queued at 5, when the
    // queue is idle, runs at 6.
    queueFreeAt_ = std::max(queueFreeAt_, now) + workerTime;
    clock_.schedule(queueFreeAt_ - now, std::move(work));
}

BluetoothPeripheral *FakeDeviceStore::find(const QString &id)
{
    auto it = std::find_if(devices_.begin(), devices_.end(), [&](auto &d) { return d.id == id; });
    return it == devices_.end() ? nullptr : &*it;
}

} // namespace pellow::test
