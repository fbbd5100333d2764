#include "DeviceManager.h"

#include "switching/Notifier.h"
#include "core/Log.h"

namespace pellow {

namespace {
constexpr Clock::Seconds progressPollInterval{0.25};
constexpr int progressPollBudget = 24;
constexpr Clock::Seconds finishAfterLastWorker{0.5};
} // namespace

// One pairAndConnectAll: the operation it belongs to and its single finish.
struct DeviceManager::ConnectRun {
    qint64 token = 0;
    qsizetype workersLeft = 0;
    bool done = false;
    StatusCompletion completion;
};

bool DeviceManager::beginTakeOver(bool connectMissing, const QString &idleText, const Completion &completion)
{
    if (isSwitching_) {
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
        completion();
        return false;
    }
    beginSwitch(text, SwitchingOperation::connecting, DeviceOwnershipState::switchingToThisMac);
    return true;
}

void DeviceManager::connect(bool connectMissing, Completion completion)
{
    if (!completion)
        completion = [] {};
    if (!beginTakeOver(connectMissing, QStringLiteral("Connecting..."), completion))
        return;
    const qint64 token = switchToken_;
    log::info(log::DeviceManager, "Connect: starting");
    StatusCompletion fallback = [this, token, connectMissing, completion](ConnectionStatus status) {
        quickConnectFallback(token, connectMissing, completion, status);
    };
    if (!peerLink_.activePeer()) {
        pairAndConnectAll(connectMissing, std::move(fallback));
        return;
    }
    setLastResult(QStringLiteral("Asking peer to release..."));
    log::info(log::DeviceManager, "Connect: sending PLEASE_RELEASE to peer");
    peerLink_.sendCommand(DeviceCommand::pleaseRelease,
                          weakly([this, token, connectMissing, fallback = std::move(fallback)](bool released) {
                              handlePeerReleaseAnswer(token, released, connectMissing, fallback);
                          }));
}

void DeviceManager::handlePeerReleaseAnswer(qint64 token, bool released, bool connectMissing,
                                            const StatusCompletion &fallback)
{
    if (!isCurrent(token))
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
    pairAndConnectAll(connectMissing, fallback);
}

void DeviceManager::quickConnectFallback(qint64 token, bool connectMissing, const Completion &completion,
                                         ConnectionStatus status)
{
    if (switchToken_ != token)
        return;
    if (status != ConnectionStatus::allDisconnected) {
        completion();
        return;
    }
    log::error(log::DeviceManager, "Connect: no devices connected, falling back to quick connect");
    beginSwitch(QStringLiteral("Connect failed. Quick connecting..."), SwitchingOperation::connecting,
                DeviceOwnershipState::switchingToThisMac);
    pairAndConnectAll(connectMissing, [completion](ConnectionStatus) { completion(); });
}

void DeviceManager::quickConnect(bool connectMissing, Completion completion)
{
    if (!completion)
        completion = [] {};
    if (!beginTakeOver(connectMissing, QStringLiteral("Quick connecting..."), completion))
        return;
    log::info(log::DeviceManager, "Force connect: skipping peer release");
    pairAndConnectAll(connectMissing, [completion](ConnectionStatus) { completion(); });
}

void DeviceManager::pairAndConnectAll(bool allowPartial, StatusCompletion completion)
{
    log::info(log::DeviceManager, "Connect: pairing + connecting all devices");
    const QList<BluetoothPeripheral> devices = store_.peripherals();
    if (devices.isEmpty()) {
        endSwitch();
        showNoDevicesConfigured();
        completion(ConnectionStatus::allDisconnected);
        return;
    }
    const ConnectionStatus status = store_.connectionStatus();
    if (status == ConnectionStatus::allConnected || (status == ConnectionStatus::partial && !allowPartial)) {
        reportCurrentStatus(status);
        completion(status);
        return;
    }

    auto run = std::make_shared<ConnectRun>();
    run->token = switchToken_;
    run->workersLeft = devices.size();
    run->completion = std::move(completion);
    for (const BluetoothPeripheral &device : devices) {
        store_.queueConnect(device, weakly([this, run] {
            if (--run->workersLeft > 0)
                return;
            clock_.schedule(finishAfterLastWorker, weakly([this, run] {
                finishConnect(run, store_.connectionStatus());
                settleEarlyFinish(run);
            }));
        }));
    }

    pollConnectionProgress(run, progressPollBudget);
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
    clock_.schedule(progressPollInterval,
                    weakly([this, run, budget] { pollConnectionProgress(run, budget - 1); }));
}

// A take-over that ended at its first connected device said "Partially
// connected"; once its last worker is done and every device did connect, that
// would be plainly wrong, so the result becomes the full one. Nothing else is
// sent or posted again, and a newer operation or state is left alone.
void DeviceManager::settleEarlyFinish(const std::shared_ptr<ConnectRun> &run)
{
    if (isSwitching_ || switchToken_ != run->token || ownershipState_ != DeviceOwnershipState::partiallyThisMac
        || store_.connectionStatus() != ConnectionStatus::allConnected)
        return;
    setOwnershipState(DeviceOwnershipState::thisMac);
    setLastResult(QStringLiteral("Connected!"));
    log::info(log::DeviceManager, "Connect: SUCCESS");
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
        run->completion(status);
        return;
    case ConnectionStatus::partial:
        setOwnershipState(DeviceOwnershipState::partiallyThisMac);
        setLastResult(QStringLiteral("Partially connected"));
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
    run->completion(status);
    if (peerLink_.activePeer())
        peerLink_.sendCommand(DeviceCommand::connected);
}

} // namespace pellow
