#include "switching/DeviceManager.h"

#include "core/Log.h"
#include "switching/Notifier.h"

namespace pellow {

namespace {
constexpr Clock::Seconds progressPollInterval{0.25};
constexpr int progressPollBudget = 24;
} // namespace

// One pairAndConnectAll: the operation it belongs to, its single finish, and
// what its end leads to.
struct DeviceManager::ConnectRun {
    qint64 token = 0;
    bool allowPartial = false;
    // A connect's run: when nothing connected, one more pass without the peer.
    bool fallsBackToQuickConnect = false;
    Completion completion;
    qsizetype workersLeft = 0;
    bool done = false;
    // Its own finish came while workers were still running, with some devices
    // here: the notification waits until they are all done.
    bool endedEarly = false;
};

std::shared_ptr<DeviceManager::ConnectRun> DeviceManager::newConnectRun(bool allowPartial, Completion completion,
                                                                        bool fallsBackToQuickConnect)
{
    auto run = std::make_shared<ConnectRun>();
    run->token = switchToken_;
    run->allowPartial = allowPartial;
    run->fallsBackToQuickConnect = fallsBackToQuickConnect;
    run->completion = completion ? std::move(completion) : [] {};
    return run;
}

bool DeviceManager::beginTakeOver(bool connectMissing, const QString &idleText, const Completion &completion)
{
    if (isSwitching_) {
        if (completion)
            completion();
        return false;
    }
    cancelAndForget(autoConnectRetryWorkItem_);
    const ConnectionStatus status = store_.connectionStatus();
    QString text;
    if (status == ConnectionStatus::allDisconnected) {
        text = idleText;
    } else if (status == ConnectionStatus::partial && connectMissing) {
        text = QStringLiteral("Connecting missing devices...");
    } else {
        reportCurrentStatus(status);
        if (completion)
            completion();
        return false;
    }
    beginSwitch(text, SwitchingOperation::connecting, DeviceOwnershipState::switchingToThisMac);
    return true;
}

void DeviceManager::connect(bool connectMissing, Completion completion)
{
    if (!beginTakeOver(connectMissing, QStringLiteral("Connecting..."), completion))
        return;
    auto run = newConnectRun(connectMissing, std::move(completion), true);
    log::info(log::DeviceManager, "Connect: starting");
    if (!peerLink_.activePeer()) {
        pairAndConnectAll(run);
        return;
    }
    setLastResult(QStringLiteral("Asking peer to release..."));
    log::info(log::DeviceManager, "Connect: sending PLEASE_RELEASE to peer");
    peerLink_.sendCommand(DeviceCommand::pleaseRelease,
                          weakly([this, run](bool released) { handlePeerReleaseAnswer(run, released); }));
}

void DeviceManager::handlePeerReleaseAnswer(const std::shared_ptr<ConnectRun> &run, bool released)
{
    if (!isCurrent(run->token))
        return;
    if (released) {
        log::info(log::DeviceManager, "Connect: peer released, proceeding");
        setLastResult(QStringLiteral("Connecting..."));
    } else {
        setOwnershipState(DeviceOwnershipState::switchingToThisMac);
        setLastResult(QStringLiteral("Peer unavailable. Quick connecting..."));
        log::error(log::DeviceManager, "Connect: peer did not release, switching to quick connect fallback");
    }
    // The take-over goes ahead whatever the peer answered.
    pairAndConnectAll(run);
}

// What the end of a run leads to: the caller's completion, or after a
// connect that connected nothing, one quick-connect pass.
void DeviceManager::endConnectRun(const std::shared_ptr<ConnectRun> &run, ConnectionStatus status)
{
    if (!run->fallsBackToQuickConnect) {
        run->completion();
        return;
    }
    if (switchToken_ != run->token)
        return;
    if (status != ConnectionStatus::allDisconnected) {
        run->completion();
        return;
    }
    log::error(log::DeviceManager, "Connect: no devices connected, falling back to quick connect");
    beginSwitch(QStringLiteral("Connect failed. Quick connecting..."), SwitchingOperation::connecting,
                DeviceOwnershipState::switchingToThisMac);
    pairAndConnectAll(newConnectRun(run->allowPartial, run->completion, false));
}

void DeviceManager::quickConnect(bool connectMissing, Completion completion)
{
    if (!beginTakeOver(connectMissing, QStringLiteral("Quick connecting..."), completion))
        return;
    log::info(log::DeviceManager, "Force connect: skipping peer release");
    pairAndConnectAll(newConnectRun(connectMissing, std::move(completion), false));
}

void DeviceManager::pairAndConnectAll(const std::shared_ptr<ConnectRun> &run)
{
    log::info(log::DeviceManager, "Connect: pairing + connecting all devices");
    const QList<BluetoothPeripheral> devices = store_.peripherals();
    if (devices.isEmpty()) {
        endSwitch();
        showNoDevicesConfigured();
        endConnectRun(run, ConnectionStatus::allDisconnected);
        return;
    }
    const ConnectionStatus status = store_.connectionStatus();
    if (status == ConnectionStatus::allConnected || (status == ConnectionStatus::partial && !run->allowPartial)) {
        reportCurrentStatus(status);
        endConnectRun(run, status);
        return;
    }

    run->workersLeft = devices.size();
    for (const BluetoothPeripheral &device : devices)
        store_.queueConnect(device, weakly([this, run] { workerEnded(run); }));

    pollConnectionProgress(run, progressPollBudget);
}

// The last worker's end is the moment the outcome is known: the result is
// published then rather than at a later poll.
void DeviceManager::workerEnded(const std::shared_ptr<ConnectRun> &run)
{
    if (--run->workersLeft > 0)
        return;
    if (run->done)
        settleEarlyFinish(run);
    else
        finishConnect(run, store_.connectionStatus());
}

// Reads the status right after queueing and then every 0.25 s while the budget
// lasts (the last reading 5.75 s after queueing). The first device that
// connects ends the take-over, even while others are still queued.
void DeviceManager::pollConnectionProgress(const std::shared_ptr<ConnectRun> &run, int budget)
{
    if (budget <= 0 || !isConnectingCurrent(run->token))
        return;
    const ConnectionStatus status = store_.connectionStatus();
    if (status != ConnectionStatus::allDisconnected) {
        finishConnect(run, status);
        return;
    }
    clock_.schedule(progressPollInterval, weakly([this, run, budget] { pollConnectionProgress(run, budget - 1); }));
}

// A take-over that ended at its first connected device said "Partially
// connected"; once its last worker is done and every device did connect, that
// would be plainly wrong, so the result becomes the full one. The notification
// waited for this moment, so it tells what happened. A run ended by a cancel
// or a reconcile, a newer operation or a state set since are left alone.
void DeviceManager::settleEarlyFinish(const std::shared_ptr<ConnectRun> &run)
{
    if (!run->endedEarly || isSwitching_ || switchToken_ != run->token ||
        ownershipState_ != DeviceOwnershipState::partiallyThisMac)
        return;
    if (store_.connectionStatus() != ConnectionStatus::allConnected) {
        notifier_.notifySomeDevicesMovedHere();
        return;
    }
    setOwnershipState(DeviceOwnershipState::thisMac);
    setLastResult(QStringLiteral("Connected!"));
    log::info(log::DeviceManager, "Connect: SUCCESS");
    notifier_.notifyDevicesMovedHere();
}

void DeviceManager::finishConnect(const std::shared_ptr<ConnectRun> &run, ConnectionStatus status)
{
    if (run->done)
        return;
    run->done = true;
    if (!isCurrent(run->token))
        return;
    endSwitch();
    switch (status) {
    case ConnectionStatus::allDisconnected:
        setOwnershipState(DeviceOwnershipState::failed);
        setLastResult(QStringLiteral("Turn the device off and on, then try again."));
        endConnectRun(run, status);
        return;
    case ConnectionStatus::partial:
        setOwnershipState(DeviceOwnershipState::partiallyThisMac);
        setLastResult(QStringLiteral("Partially connected"));
        run->endedEarly = run->workersLeft > 0;
        if (!run->endedEarly)
            notifier_.notifySomeDevicesMovedHere();
        break;
    case ConnectionStatus::allConnected:
        setOwnershipState(DeviceOwnershipState::thisMac);
        setLastResult(QStringLiteral("Connected!"));
        log::info(log::DeviceManager, "Connect: SUCCESS");
        notifier_.notifyDevicesMovedHere();
        break;
    }
    startAutoReleaseTimer();
    endConnectRun(run, status);
    if (peerLink_.activePeer())
        peerLink_.sendCommand(DeviceCommand::connected);
}

} // namespace pellow
