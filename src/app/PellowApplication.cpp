#include "peer/tcp/BonjourTransport.h"
#include "PellowApplication.h"

#include "LaunchAtLoginDefault.h"

#include <QCoreApplication>
#include <QDBusConnection>

namespace pellow {

namespace {
PellowApplication *instance = nullptr;
} // namespace

PellowApplication::PellowApplication()
    : clock_(this),
      preferences_(Preferences::defaultFilePath()),
      autostart_(XdgAutostart::defaultEntryPath(), QCoreApplication::applicationFilePath())
{
    instance = this;
}

PellowApplication::~PellowApplication()
{
    instance = nullptr;
}

PellowApplication &PellowApplication::shared()
{
    return *instance;
}

void PellowApplication::applicationDidFinishLaunching()
{
    registerDefaults(preferences_);
    configureLaunchAtLoginDefault(preferences_, autostart_);

    peripheralStore_ = std::make_unique<BluetoothPeripheralStore>(preferences_, workerClient_, clock_);

    const QDBusConnection systemBus = QDBusConnection::systemBus();
    const QDBusConnection sessionBus = QDBusConnection::sessionBus();
    systemEvents_ = std::make_unique<LinuxSystemEvents>(systemBus, sessionBus, qEnvironmentVariable("XDG_SESSION_ID"));
    displayWaker_ = std::make_unique<DesktopDisplayWaker>(sessionBus);
    notificationCenter_ = std::make_unique<FreedesktopNotificationCenter>(sessionBus);
    notifier_ = std::make_unique<PellowNotifier>(*peripheralStore_, peerLink_, computerName_, *notificationCenter_);
    deviceManager_ = std::make_unique<DeviceManager>(preferences_, *peripheralStore_, peerLink_, *notifier_,
                                                     *displayWaker_, *systemEvents_, clock_);
    // The sleep inhibitor is let go once the release for sleep is over.
    connect(deviceManager_.get(), &DeviceManager::systemSleepHandled, systemEvents_.get(),
            &LinuxSystemEvents::allowSleep);

    discovery_ = std::make_unique<AvahiServiceDiscovery>(clock_);
    networkDeviceStore_ =
        std::make_unique<NetworkDeviceStore>(preferences_, clock_, computerName_,
                                             PeerTransports{{}, bonjourTransportFactory(discovery_.get())});
    networkDeviceStore_->setRequestHandler(deviceManager_.get());
    peerLink_.attach(*networkDeviceStore_);
}

} // namespace pellow
