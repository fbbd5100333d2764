/*
 * Holds the state of a switch and the rules that take-overs and releases build on. beginSwitch
 * gives an operation a new token, its callbacks carry that token, and endSwitch closes it; a
 * callback whose token is no longer current must drop its result. System events, the hot key and a
 * changed setup enter here and lead to a connect, a release or only a status report. Listeners are
 * told of a change only when a value really differs.
 */
#include "switching/DeviceManager.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "platform/SystemEvents.h"

namespace pellow {

namespace {
constexpr Clock::Seconds launchAutoConnectDelay{2.0};
}

DeviceManager::DeviceManager(Preferences &preferences, DeviceStore &store, PeerLink &peerLink, Notifier &notifier,
                             DisplayWaker &displayWaker, SystemEvents &systemEvents, Clock &clock, QObject *parent)
    : QObject(parent), preferences_(preferences), store_(store), peerLink_(peerLink), notifier_(notifier),
      displayWaker_(displayWaker), clock_(clock)
{
    log::info(log::DeviceManager, "Device manager started");
    // The event source is not kept as a member: making these connections is its only use.
    registerSystemObservers(systemEvents);
    clock_.schedule(launchAutoConnectDelay, weakly([this] { launchAutoConnect(); }));
}

void DeviceManager::registerSystemObservers(SystemEvents &events)
{
    // This object is the context of every connection, so none outlives it.
    QObject::connect(&events, &SystemEvents::systemDidWake, this, &DeviceManager::handleSystemWake);
    QObject::connect(&events, &SystemEvents::systemWillSleep, this, &DeviceManager::handleSystemSleep);
    QObject::connect(&events, &SystemEvents::screensDidWake, this, &DeviceManager::handleScreenWake);
    QObject::connect(&events, &SystemEvents::screensDidSleep, this,
                     [this] { scheduleInactiveRelease(QStringLiteral("Screen sleep")); });
    QObject::connect(&events, &SystemEvents::screenLocked, this,
                     [this] { scheduleInactiveRelease(QStringLiteral("Screen lock")); });
    QObject::connect(&events, &SystemEvents::screenUnlocked, this, &DeviceManager::handleScreenUnlock);
}

void DeviceManager::setSwitching(bool switching)
{
    if (isSwitching_ == switching)
        return;
    isSwitching_ = switching;
    Q_EMIT isSwitchingChanged(switching);
}

void DeviceManager::setLastResult(const QString &text)
{
    if (lastResult_ == text)
        return;
    lastResult_ = text;
    Q_EMIT lastResultChanged(text);
}

void DeviceManager::setOwnershipState(DeviceOwnershipState state)
{
    if (ownershipState_ == state)
        return;
    ownershipState_ = state;
    Q_EMIT ownershipStateChanged(state);
}

void DeviceManager::advanceSwitchToken()
{
    // From 4 this goes to 5, and a callback that kept 4 then fails isCurrent().
    ++switchToken_;
    // A newer operation supersedes the release a coming sleep waits for.
    endSleepRelease();
}

void DeviceManager::beginSwitch(const QString &text, SwitchingOperation operation, DeviceOwnershipState state)
{
    // Comes first, so a sleep waiting for an earlier release is let go before the new state is
    // announced.
    advanceSwitchToken();
    setSwitching(true);
    currentOperation_ = operation;
    setOwnershipState(state);
    setLastResult(text);
}

void DeviceManager::endSwitch()
{
    // The token stays as it is: late callbacks fail isCurrent() because the switching flag is off.
    currentOperation_ = SwitchingOperation::none;
    setSwitching(false);
}

// Ends a running switch, if there is one, and records what is connected. Call it only when at
// least one device is, since any status but allConnected is reported as partial.
void DeviceManager::reportCurrentStatus(ConnectionStatus status)
{
    endSwitch();
    if (status == ConnectionStatus::allConnected) {
        setOwnershipState(DeviceOwnershipState::thisMac);
        setLastResult(QStringLiteral("Already connected"));
    } else {
        setOwnershipState(DeviceOwnershipState::partiallyThisMac);
        setLastResult(QStringLiteral("Partially connected"));
    }
    startAutoReleaseTimer();
}

void DeviceManager::showNoDevicesConfigured()
{
    setOwnershipState(DeviceOwnershipState::unknown);
    setLastResult(QStringLiteral("No devices configured"));
}

bool DeviceManager::hasManagedDevices() const
{
    return !store_.peripherals().isEmpty();
}

bool DeviceManager::isCurrent(qint64 token) const
{
    return isSwitching_ && switchToken_ == token;
}

bool DeviceManager::isConnectingCurrent(qint64 token) const
{
    return isCurrent(token) && currentOperation_ == SwitchingOperation::connecting;
}

void DeviceManager::cancelSwitch()
{
    if (!isSwitching_)
        return;
    // Makes the callbacks of the cancelled operation stale for good, so they stay without effect
    // even after a new switch sets the flag again.
    advanceSwitchToken();
    cancelAndForget(autoConnectRetryWorkItem_);
    endSwitch();
    // The operation may have moved some devices before it was cancelled, so the state is taken
    // from the live status.
    setOwnershipState(stateForStatus(store_.connectionStatus()));
    setLastResult(QStringLiteral("Cancelled"));
}

void DeviceManager::reconcileWithLiveState()
{
    // Only a connect can be settled this way: during a release, devices that are still connected
    // do not mean success.
    if (!isSwitching_ || currentOperation_ != SwitchingOperation::connecting)
        return;
    const ConnectionStatus status = store_.connectionStatus();
    if (status == ConnectionStatus::allDisconnected)
        return;
    log::info(log::DeviceManager, "Connect: reconciled from live Bluetooth state");
    reportCurrentStatus(status);
}

void DeviceManager::handleHotKey()
{
    if (!hasManagedDevices()) {
        showNoDevicesConfigured();
        return;
    }
    // A press during a switch starts nothing new; it can only end a connect that has already
    // brought devices in.
    if (isSwitching_) {
        reconcileWithLiveState();
        return;
    }
    // The press overrides what was planned: a pending release would undo it, and a waiting retry
    // would repeat the work.
    cancelAndForget(pendingInactiveReleaseWorkItem_);
    cancelAndForget(autoConnectRetryWorkItem_);
    lastAutoConnectAttempt_.reset();
    const ConnectionStatus status = store_.connectionStatus();
    setOwnershipState(stateForStatus(status));
    if (status == ConnectionStatus::allConnected)
        reportCurrentStatus(status);
    else
        connect(true);
}

void DeviceManager::applySetup()
{
    cancelAndForget(autoConnectRetryWorkItem_);
    lastAutoConnectAttempt_.reset();
    if (!hasManagedDevices()) {
        showNoDevicesConfigured();
        return;
    }
    const ConnectionStatus status = store_.connectionStatus();
    setOwnershipState(stateForStatus(status));
    startAutoReleaseTimer();
    // Passing false for the debounce lets a new setup be tried right after another attempt; the
    // peer is asked only when one is active.
    if (status == ConnectionStatus::allDisconnected && preferences_.boolValue(PreferenceKeys::autoConnect) &&
        !isSwitching_)
        attemptAutoConnect(QStringLiteral("Setup"), peerLink_.activePeer().has_value(), false, autoConnectMaxRetries);
}

} // namespace pellow
