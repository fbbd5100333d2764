#pragma once

#include "support/FakePlatformServices.h"

#include "app/PellowCore.h"
#include "core/Preferences.h"
#include "core/VirtualClock.h"
#include "platform/Platform.h"
#include "platform/SystemEvents.h"

#include <QStringList>
#include <QTemporaryDir>

#include <condition_variable>
#include <memory>
#include <mutex>

namespace pellow::test {

// Answers every worker run with a time-out, at once or, while held, once let
// go; finds no paired device.
class HeldWorkerClient final : public WorkerClient {
public:
    BluetoothWorkerResult run(BluetoothWorkerCommand, const QString &, Clock::Seconds) override;
    QList<BluetoothPeripheral> listPaired(Clock::Seconds) override { return {}; }

    void hold();
    void letGo();

private:
    std::mutex mutex_;
    std::condition_variable released_;
    bool holding_ = false;
};

// The long-lived objects the user interface shows, made by the application's
// own wiring on a virtual clock: preferences in a temporary folder, a worker
// client that answers at once, no peer transport, and fakes of the other
// services. Automatic connect is off: the device manager stays idle until a
// test acts.
class UiCore {
public:
    explicit UiCore(const QStringList &deviceNames = {});
    ~UiCore();

    static QString address(qsizetype index);

    BluetoothPeripheralStore &store() { return core_->peripheralStore(); }
    DeviceManager &deviceManager() { return core_->deviceManager(); }
    NetworkDeviceStore &networkDeviceStore() { return core_->networkDeviceStore(); }
    Preferences &preferences() { return preferences_; }
    LoginItem &loginItem() { return loginItem_; }

    // Worker runs wait until the core is destroyed, so a switch stays under way.
    void holdWorkerRuns() { worker_.hold(); }
    // Sets a managed device's flag, as a finished worker run does.
    void setConnected(qsizetype index, bool connected);
    // Saves a peer with this id, name and host, as the settings do.
    void savePeer(const QString &id, const QString &name, const std::optional<QString> &host = {});

    VirtualClock clock;

private:
    QTemporaryDir dir_;
    Preferences preferences_;
    FakeComputerName names_;
    RecordingNotificationCenter notifications_;
    SilentDisplayWaker displays_;
    NoLoginItem loginItem_;
    SystemEvents events_;
    HeldWorkerClient worker_;
    Platform platform_;
    std::unique_ptr<PellowCore> core_;
};

} // namespace pellow::test
