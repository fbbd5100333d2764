/*
 * Gathers the sleep, lock and display monitors behind the one SystemEvents interface. The monitors
 * do the work; their signals are connected straight to the signals of this class, and allowSleep
 * goes the other way, to the sleep monitor. The sleep and lock monitors share a single logind_
 * watcher.
 */
#include "platform/linux/desktop/LinuxSystemEvents.h"

#include "core/Log.h"
#include "platform/linux/desktop/LogindNames.h"

namespace pellow {

// sleep_ and lock_ are handed a reference to logind_, so it must stay declared before them in the
// class.
LinuxSystemEvents::LinuxSystemEvents(const QDBusConnection &systemBus, const QDBusConnection &sessionBus,
                                     const QString &sessionId, const QString &xscreensaverCommand, Clock &clock,
                                     QObject *parent)
    : SystemEvents(parent), logind_(systemBus, logind::service), sleep_(systemBus, logind_),
      lock_(systemBus, logind_, sessionId, sessionBus, xscreensaverCommand, clock), displays_(sessionBus)
{
    // With no system bus the logind message is not hooked up, so the log names one cause and not
    // two.
    if (!systemBus.isConnected())
        log::info(log::DeviceManager, "No system bus; sleep, wake and session lock events are off");
    else
        connect(&logind_, &BusNameOwner::missingAtStart, this, [] {
            log::info(log::DeviceManager,
                      "logind is not running; sleep, wake and session lock events are off until it starts");
        });
    if (!sessionBus.isConnected())
        log::info(log::DeviceManager, "No session bus; screensaver lock and display events are off");

    // Signal to signal: each event is passed on directly, with no state kept here.
    connect(&sleep_, &SleepMonitor::willSleep, this, &SystemEvents::systemWillSleep);
    connect(&sleep_, &SleepMonitor::didWake, this, &SystemEvents::systemDidWake);
    connect(&lock_, &ScreenLockMonitor::locked, this, &SystemEvents::screenLocked);
    connect(&lock_, &ScreenLockMonitor::unlocked, this, &SystemEvents::screenUnlocked);
    connect(&displays_, &DisplayPowerMonitor::displaysAsleep, this, &SystemEvents::screensDidSleep);
    connect(&displays_, &DisplayPowerMonitor::displaysAwake, this, &SystemEvents::screensDidWake);
}

void LinuxSystemEvents::allowSleep()
{
    sleep_.allowSleep();
}

} // namespace pellow
