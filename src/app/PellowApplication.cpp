#include "app/PellowApplication.h"

#include "app/BuildInfo.h"
#include "app/LaunchAtLoginDefault.h"
#include "core/FreedMemory.h"
#include "core/Log.h"
#include "core/PrivateModule.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace pellow {

PellowApplication::PellowApplication(UserInterfaceFactory makeUserInterface)
    : executable_(QDir::cleanPath(QString::fromStdString(executableBesideModules()))),
      preferences_(Preferences::defaultFilePath()), linux_(this, executable_), platform_(linux_.platform()),
      workerClient_(executable_), http_(platform_.clock, QStringLiteral("Pellow/") + buildinfo::shortVersion()),
      makeUserInterface_(std::move(makeUserInterface))
{
}

PellowApplication::~PellowApplication()
{
    // At quit nothing more runs: a worker under way is stopped, queued ones are
    // dropped with the serial queue.
    workerClient_.stopWorkers();
}

void PellowApplication::applicationDidFinishLaunching()
{
    registerDefaults(preferences_);
    if (isInstalledExecutable(executable_))
        configureLaunchAtLoginDefault(preferences_, platform_.loginItem);
    else
        log::info(log::AppDelegate, "Launch at login default skipped: %{public}s is not an installed Pellow",
                  executable_);
    core_ = std::make_unique<PellowCore>(platform_, preferences_, workerClient_);
    updater_ = std::make_unique<AppUpdater>(
        platform_.clock, preferences_, http_, urlOpener_,
        AppUpdater::Settings{buildinfo::updateFeedUrl(), buildinfo::updatePublicKey(), buildinfo::shortVersion(),
                             QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)});
    hotkey_ = std::make_unique<HotkeyController>(preferences_, linux_.globalHotkey(), deviceManager(), platform_.clock);
    remoteCommands_ =
        std::make_unique<RemoteCommands>(*hotkey_, deviceManager(), peripheralStore(), networkDeviceStore());
    connect(hotkey_.get(), &HotkeyController::showPopoverRequested, this, &PellowApplication::showPopoverRequested);
    connect(remoteCommands_.get(), &RemoteCommands::showPopoverRequested, this,
            &PellowApplication::showPopoverRequested);
    uninstaller_ = std::make_unique<Uninstaller>(preferences_, platform_.loginItem, linux_.selfRemoval(),
                                                 [] { QCoreApplication::quit(); });
    // The status item and the popover, once the objects they show exist.
    userInterface_ = makeUserInterface_(*this);
    // Shown at the next turn of the event loop, where it is drawn anyway: a
    // switch asked for with it (the hotkey) has its first device queued by
    // then rather than after the popover's layout.
    connect(
        this, &PellowApplication::showPopoverRequested, this, [this] { userInterface_->showPopover(); },
        Qt::QueuedConnection);
    hotkey_->updateHotKeyRegistration();
    // The start-up's short-lived allocations are over once the launch connect has run.
    startUpTrim_ = platform_.clock.schedule(Clock::Seconds{10}, [] { returnFreedMemory(); });
}

void PellowApplication::uninstall()
{
    uninstaller_->uninstall();
}

} // namespace pellow
