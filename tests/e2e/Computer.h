#pragma once

#include "Airwaves.h"
#include "LoopbackLan.h"

#include "app/PellowCore.h"
#include "core/Preferences.h"
#include "platform/ComputerName.h"
#include "platform/DisplayWaker.h"
#include "platform/LoginItem.h"
#include "platform/NotificationCenter.h"
#include "platform/Platform.h"
#include "platform/SystemEvents.h"

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

namespace pellow::test {

// One whole computer running Pellow in this process: the application's own
// wiring over test adapters, with the device store's workers on the airwaves
// and the peer link on loopback TCP. The session events are emitted by the test.
class Computer {
public:
    struct Names final : ComputerName {
        QString name;
        QString localizedName() const override { return name; }
        QString hostName() const override { return name.toLower(); }
    };
    // Records the titles it is asked to show.
    struct Notifications final : NotificationCenter {
        QStringList posted;
        void getAuthorizationStatus(std::function<void(AuthorizationStatus)> completion) override
        {
            completion(AuthorizationStatus::authorized);
        }
        void requestAuthorization(std::function<void(bool, Error)> completion) override { completion(true, {}); }
        void post(const QString &title, std::function<void(Error)> completion) override
        {
            posted.append(title);
            completion({});
        }
    };
    struct Displays final : DisplayWaker {
        void wakeDisplay() override {}
    };
    struct NoLoginItem final : LoginItem {
        bool isEnabled() const override { return false; }
        std::optional<QString> registerItem() override { return {}; }
        std::optional<QString> unregisterItem() override { return {}; }
    };

    // Worker runs queued by any computer's store and not yet completed.
    static bool workerRunsUnderWay();

    Computer(int index, const QString &name, const QStringList &devices, Clock &clock, LoopbackLan &lan,
             Airwaves &air);
    ~Computer();

    // Saves the discovered peer, as the user does in the settings.
    bool savePeerNamed(const QString &name);

    DeviceManager &deviceManager() { return core_->deviceManager(); }
    BluetoothPeripheralStore &peripheralStore() { return core_->peripheralStore(); }
    Preferences &preferences() { return preferences_; }
    NetworkDeviceStore &peerLink() { return core_->networkDeviceStore(); }

    SystemEvents events;
    Notifications notifications;

private:
    static inline QList<Computer *> all_;
    QTemporaryDir dir_;
    Preferences preferences_;
    Names names_;
    Displays displays_;
    NoLoginItem loginItem_;
    AirWorkerClient worker_;
    LanDiscovery discovery_;
    Platform platform_;
    std::unique_ptr<PellowCore> core_;
};

} // namespace pellow::test
