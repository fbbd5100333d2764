/*
 * Gives the devices up without the user asking: after a number of hours, when the system goes to
 * sleep, or a while after a lock or display sleep. Sleep and inactivity go through
 * performAutoRelease, which begins a switch, and finishAutoRelease, which ends it and tells an
 * active peer; the hours timer calls release() instead. A system sleep is answered with
 * systemSleepHandled, at once or when the release it waits for has ended or is superseded.
 */
#include "switching/DeviceManager.h"

#include "core/Log.h"
#include "core/Preferences.h"

namespace pellow {

namespace {
constexpr double kSecondsPerHour = 3600.0;
// The "autoReleaseHours" value that selects release on lock and display sleep.
constexpr double kReleaseWhenInactive = -1.0;
} // namespace

bool DeviceManager::usesInactivityRelease() const
{
    return preferences_.boolValue(PreferenceKeys::autoRelease) &&
           preferences_.doubleValue(PreferenceKeys::autoReleaseHours) == kReleaseWhenInactive;
}

void DeviceManager::startAutoReleaseTimer()
{
    // Cancelled before the settings are read, so a call made after auto-release was turned off
    // also stops a running timer.
    cancelAndForget(autoReleaseTimer_);
    if (!preferences_.boolValue(PreferenceKeys::autoRelease))
        return;
    const double hours = preferences_.doubleValue(PreferenceKeys::autoReleaseHours);
    if (hours == kReleaseWhenInactive) {
        log::info(log::DeviceManager, "Auto-release: using lock and display inactivity");
        return;
    }
    if (hours <= 0)
        return;
    // For example, 1.5 hours give 5400 s.
    const double seconds = hours * kSecondsPerHour;
    log::info(log::DeviceManager, "Auto-release timer started: %fh (%fs)", hours, seconds);
    autoReleaseTimer_ = clock_.schedule(Clock::Seconds(seconds), weakly([this] { autoReleaseTimerFired(); }));
}

void DeviceManager::autoReleaseTimerFired()
{
    log::info(log::DeviceManager, "Auto-release timer fired");
    release();
}

void DeviceManager::handleSystemSleep()
{
    // The token is stored after the release has begun, because beginning one advances the token
    // and ends any earlier wait. Passing false makes sleep release the devices whatever the
    // auto-release settings say.
    if (performAutoRelease(QStringLiteral("System sleep"), false))
        sleepReleaseToken_ = switchToken_;
    else
        Q_EMIT systemSleepHandled();
}

void DeviceManager::scheduleInactiveRelease(const QString &reason)
{
    if (!usesInactivityRelease()) {
        log::info(log::DeviceManager, "%s: inactive release skipped by auto-release settings", reason);
        return;
    }
    // A later lock or display sleep replaces the pending release.
    cancelAndForget(pendingInactiveReleaseWorkItem_);
    pendingInactiveReleaseWorkItem_ =
        clock_.schedule(inactiveReleaseDelay, weakly([this, reason] { performAutoRelease(reason, true); }));
}

// Returns whether a release began. It supersedes a running switch.
bool DeviceManager::performAutoRelease(const QString &reason, bool requiresInactivitySetting)
{
    // The auto-connect setting governs this release too: with it off, even a system sleep keeps
    // the devices.
    if (!preferences_.boolValue(PreferenceKeys::autoConnect))
        return false;
    if (requiresInactivitySetting && !usesInactivityRelease()) {
        log::info(log::DeviceManager, "%s: release skipped by auto-release settings", reason);
        return false;
    }
    if (!hasManagedDevices())
        return false;
    cancelAndForget(pendingInactiveReleaseWorkItem_);
    cancelAndForget(autoConnectRetryWorkItem_);
    cancelAndForget(autoReleaseTimer_);
    log::info(log::DeviceManager, "%s: releasing devices so the other Mac can take over", reason);
    beginSwitch(reason + QStringLiteral(": releasing..."), SwitchingOperation::releasing,
                DeviceOwnershipState::releasing);
    // Read after beginSwitch, which advances it; the callback needs it to tell whether this
    // release is still the latest.
    const qint64 token = switchToken_;
    unregisterAll([this, token, reason](bool success) { finishAutoRelease(token, success, reason); });
    return true;
}

void DeviceManager::finishAutoRelease(qint64 token, bool success, const QString &reason)
{
    // If a newer operation advanced the token, that step has already ended the sleep's wait.
    if (!isCurrent(token))
        return;
    endSwitch();
    setOwnershipState(success ? DeviceOwnershipState::released : DeviceOwnershipState::failed);
    setLastResult(reason + (success ? QStringLiteral(": released") : QStringLiteral(": release failed")));
    // Compares with the sleep's own token, as isCurrent() is false once endSwitch has run. The
    // result of the message to the peer is ignored, so a failed one lets the sleep go on too.
    const auto letSleepGoOn = [this, token] {
        if (sleepReleaseToken_ == token)
            endSleepRelease();
    };
    if (!success || !peerLink_.activePeer()) {
        letSleepGoOn();
        return;
    }
    // A coming sleep waits until the peer heard that it can take the devices.
    peerLink_.sendCommand(DeviceCommand::released, weakly([letSleepGoOn](bool) { letSleepGoOn(); }));
}

void DeviceManager::endSleepRelease()
{
    if (!sleepReleaseToken_)
        return;
    // Cleared before the signal, so a second call emits nothing.
    sleepReleaseToken_.reset();
    Q_EMIT systemSleepHandled();
}

} // namespace pellow
