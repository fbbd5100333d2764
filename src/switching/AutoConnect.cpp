/*
 * Takes the devices over without the user asking, for example after launch, wake or unlock. A
 * trigger leads to attemptAutoConnect, which checks the settings and the debounce, then lets
 * settleConnectionStatus wait for a steady reading before runAutoConnect decides. A take-over ends
 * in scheduleAutoConnectRetry, which may start the same path again with one retry fewer. The
 * setting and the switching flag are tested again after each of these waits, since both can change
 * in between.
 */
#include "switching/DeviceManager.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "platform/DisplayWaker.h"

namespace pellow {

namespace {
constexpr Clock::Seconds wakeAutoConnectDelay{0.75};
constexpr Clock::Seconds unlockAutoConnectDelay{0.5};
} // namespace

void DeviceManager::launchAutoConnect()
{
    log::info(log::DeviceManager, "Launch: evaluating auto-connect");
    attemptAutoConnect(QStringLiteral("Launch"), false, true, autoConnectMaxRetries);
}

void DeviceManager::handleSystemWake()
{
    // A release still pending from a lock or display sleep is dropped first, or it would take the
    // devices away again after the wake.
    cancelAndForget(pendingInactiveReleaseWorkItem_);
    clock_.schedule(wakeAutoConnectDelay, weakly([this] {
                        attemptAutoConnect(QStringLiteral("System wake"), false, true, autoConnectMaxRetries);
                    }));
}

void DeviceManager::handleScreenWake()
{
    cancelAndForget(pendingInactiveReleaseWorkItem_);
    clock_.schedule(wakeAutoConnectDelay, weakly([this] {
                        attemptAutoConnect(QStringLiteral("Screen wake"), true, true, autoConnectMaxRetries);
                    }));
}

void DeviceManager::handleScreenUnlock()
{
    cancelAndForget(pendingInactiveReleaseWorkItem_);
    // The user is here now: an unlock passes the debounce even right after another attempt.
    lastAutoConnectAttempt_.reset();
    clock_.schedule(unlockAutoConnectDelay, weakly([this] {
                        attemptAutoConnect(QStringLiteral("Screen unlock"), true, true, unlockAutoConnectMaxRetries);
                    }));
}

void DeviceManager::attemptAutoConnect(const QString &reason, bool askPeer, bool useDebounce, int maxRetries)
{
    if (!preferences_.boolValue(PreferenceKeys::autoConnect)) {
        log::info(log::DeviceManager, "%s: auto-connect disabled", reason);
        return;
    }
    if (!hasManagedDevices()) {
        log::info(log::DeviceManager, "%s: auto-connect skipped because no managed devices are configured", reason);
        return;
    }
    if (isSwitching_) {
        log::info(log::DeviceManager, "%s: auto-connect skipped because switching is already in progress", reason);
        return;
    }
    // Calendar time, so that the hours of a suspend count; a clock set back does not hold attempts off.
    const QDateTime now = clock_.wallNow();
    if (useDebounce && lastAutoConnectAttempt_) {
        const Clock::Seconds since = std::chrono::milliseconds(lastAutoConnectAttempt_->msecsTo(now));
        // A clock set back by 5 s makes since -5 s, which fails the first test and lets the
        // attempt through.
        if (since >= Clock::Seconds::zero() && since < autoConnectDebounceInterval) {
            log::info(log::DeviceManager, "%s: auto-connect skipped by debounce", reason);
            return;
        }
    }
    // Stamped once the checks have passed but before the outcome is known: an attempt that then
    // finds the devices connected still holds off the next debounced one.
    lastAutoConnectAttempt_ = now;
    settleConnectionStatus(autoConnectStatusSettleChecks, [this, reason, askPeer, maxRetries](ConnectionStatus status) {
        runAutoConnect(reason, askPeer, maxRetries, status);
    });
}

// Devices that were just woken or handed over take a moment to show up as
// connected; each reading replaces the previous one and the last decides.
void DeviceManager::settleConnectionStatus(int checksLeft, std::function<void(ConnectionStatus status)> settled)
{
    const ConnectionStatus reading = store_.connectionStatus();
    // With 3 checks the status is read at once, after one interval and after two, and the third
    // reading is handed on. With 1 or fewer, settled runs before this call returns.
    if (checksLeft <= 1) {
        settled(reading);
        return;
    }
    clock_.schedule(autoConnectStatusSettleInterval, weakly([this, checksLeft, settled = std::move(settled)] {
                        settleConnectionStatus(checksLeft - 1, settled);
                    }));
}

void DeviceManager::runAutoConnect(const QString &reason, bool askPeer, int maxRetries, ConnectionStatus status)
{
    // Time may have passed while the status settled, so the setting may be off or another switch
    // running by now.
    if (!preferences_.boolValue(PreferenceKeys::autoConnect) || isSwitching_)
        return;
    if (status == ConnectionStatus::allConnected) {
        log::info(log::DeviceManager, "%s: auto-connect skipped because devices are already connected", reason);
        setOwnershipState(DeviceOwnershipState::thisMac);
        // The countdown to release starts here too, although no take-over was needed.
        startAutoReleaseTimer();
        return;
    }
    setOwnershipState(DeviceOwnershipState::switchingToThisMac);
    setLastResult(reason + (status == ConnectionStatus::allDisconnected
                                ? QStringLiteral(": auto-connecting")
                                : QStringLiteral(": connecting missing devices")));
    log::info(log::DeviceManager, "%s: auto-connecting", reason);
    wakeDisplay();
    // Passed as the completion, so the end of the take-over comes back with the same reason, peer
    // choice and retry count.
    const Completion retry = [this, reason, askPeer, maxRetries] {
        scheduleAutoConnectRetry(reason, askPeer, maxRetries);
    };
    if (askPeer)
        connect(true, retry);
    else
        quickConnect(true, retry);
}

void DeviceManager::wakeDisplay()
{
    log::info(log::DeviceManager, "Waking display via caffeinate");
    displayWaker_.wakeDisplay();
}

// Runs when an automatic take-over has ended; only a take-over that connected nothing is retried.
void DeviceManager::scheduleAutoConnectRetry(const QString &reason, bool askPeer, int remaining)
{
    // Counts the retries left: starting with 2 allows the first attempt and at most two more, then
    // 0 stops here.
    if (remaining < 1)
        return;
    if (!preferences_.boolValue(PreferenceKeys::autoConnect) || isSwitching_ || !hasManagedDevices())
        return;
    if (store_.connectionStatus() != ConnectionStatus::allDisconnected)
        return;
    cancelAndForget(autoConnectRetryWorkItem_);
    setLastResult(reason + QStringLiteral(": retrying..."));
    log::info(log::DeviceManager, "%s: scheduling auto-connect retry, remaining=%ld", reason, remaining);
    autoConnectRetryWorkItem_ =
        clock_.schedule(autoConnectRetryDelay, weakly([this, reason, askPeer, remaining] {
                            // This task is the one running, so its handle is dropped before the
                            // attempt can lead to another retry.
                            autoConnectRetryWorkItem_ = ScheduledTask();
                            // Skips the debounce, since the attempt being retried has only just
                            // been stamped. The reason grows with each round: "Launch", "Launch
                            // retry", "Launch retry retry".
                            attemptAutoConnect(reason + QStringLiteral(" retry"), askPeer, false, remaining - 1);
                        }));
}

} // namespace pellow
