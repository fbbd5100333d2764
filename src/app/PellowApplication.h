#pragma once

#include "app/HotkeyController.h"
#include "app/PellowCore.h"
#include "app/RemoteCommands.h"
#include "app/Uninstaller.h"
#include "app/UserInterface.h"
#include "app/update/AppUpdater.h"
#include "bluetooth/BluetoothWorkerClient.h"
#include "core/Preferences.h"
#include "platform/linux/LinuxPlatform.h"
#include "platform/linux/http/HttpModuleFetch.h"
#include "platform/linux/opener/DesktopUrlOpener.h"

#include <QObject>

#include <memory>

namespace pellow {

// The long-lived objects of the one running Pellow: made in start-up order
// and kept for the life of the process.
class PellowApplication : public QObject {
    Q_OBJECT
public:
    explicit PellowApplication(UserInterfaceFactory makeUserInterface);
    ~PellowApplication() override;

    // The start-up sequence; runs once.
    void applicationDidFinishLaunching();

    BluetoothPeripheralStore &peripheralStore() { return core_->peripheralStore(); }
    DeviceManager &deviceManager() { return core_->deviceManager(); }
    NetworkDeviceStore &networkDeviceStore() { return core_->networkDeviceStore(); }
    Preferences &preferences() { return preferences_; }
    HotkeyController &hotkeyController() { return *hotkey_; }
    RemoteCommands &remoteCommands() { return *remoteCommands_; }
    Clock &clock() { return platform_.clock; }
    LoginItem &loginItem() { return platform_.loginItem; }
    AppUpdater &updater() { return *updater_; }
    UrlOpener &urlOpener() { return urlOpener_; }

    // Removes Pellow for this user and quits (the settings page's "Uninstall").
    void uninstall();

Q_SIGNALS:
    // The hotkey, --switch or another start asks for the popover.
    void showPopoverRequested();

private:
    // Pellow's executable, which started this program and runs the workers.
    const QString executable_;
    Preferences preferences_;
    LinuxPlatform linux_;
    Platform platform_;
    BluetoothWorkerClient workerClient_;
    std::unique_ptr<PellowCore> core_;
    HttpModuleFetch http_;
    DesktopUrlOpener urlOpener_;
    std::unique_ptr<AppUpdater> updater_;
    std::unique_ptr<HotkeyController> hotkey_;
    std::unique_ptr<RemoteCommands> remoteCommands_;
    std::unique_ptr<Uninstaller> uninstaller_;
    UserInterfaceFactory makeUserInterface_;
    std::unique_ptr<UserInterface> userInterface_;
    ScheduledTask startUpTrim_;
};

} // namespace pellow
