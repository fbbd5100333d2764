/*
 * Gives the managed devices up by removing their pairings, either on a plain request or for a
 * caller that wants a reply. beginRelease marks the switch as running and keeps its token,
 * unregisterAll queues the removals and joins their results, and finishRelease publishes the
 * outcome if that token is still current. The peer is told last, and only after full success.
 */
#include "switching/DeviceManager.h"

#include "core/Log.h"

namespace pellow {

void DeviceManager::release()
{
    if (isSwitching_)
        return;
    beginRelease({});
}

// reply (optional) hears the release's success after it is published.
void DeviceManager::beginRelease(Reply reply)
{
    cancelAndForget(autoConnectRetryWorkItem_);
    beginSwitch(QStringLiteral("Releasing..."), SwitchingOperation::releasing, DeviceOwnershipState::releasing);
    const qint64 token = switchToken_;
    cancelAndForget(autoReleaseTimer_);
    log::info(log::DeviceManager, "Release: removing all devices");
    unregisterAll([this, token, reply = std::move(reply)](bool success) { finishRelease(token, success, reply); });
}

// Removes every managed device's pairing, one after another on the store's
// queue, and reports once, after the last, whether every removal succeeded.
void DeviceManager::unregisterAll(Reply completion)
{
    const QList<BluetoothPeripheral> devices = store_.peripherals();
    // With nothing to remove the completion runs at once, inside beginRelease, and counts as a
    // success.
    if (devices.isEmpty()) {
        completion(true);
        return;
    }
    struct Removal {
        qsizetype left = 0;
        bool success = true;
        Reply completion;
    };
    // Shared by the removal callbacks. The count is complete before the first removal is queued,
    // so it cannot reach zero early: with three devices it goes 3, 2, 1, 0. One failed removal
    // makes the joint result false, whatever the others report.
    auto removal = std::make_shared<Removal>(Removal{devices.size(), true, std::move(completion)});
    for (const BluetoothPeripheral &device : devices) {
        store_.queueUnregister(device, weakly([this, removal](bool removed) {
                                   if (!removed)
                                       removal->success = false;
                                   if (--removal->left == 0)
                                       clock_.post(weakly([removal] { removal->completion(removal->success); }));
                               }));
    }
}

void DeviceManager::finishRelease(qint64 token, bool success, const Reply &reply)
{
    // A release that is no longer current stops here, leaving state, text, reply and peer
    // untouched.
    if (!isCurrent(token))
        return;
    endSwitch();
    if (success) {
        setOwnershipState(DeviceOwnershipState::released);
        setLastResult(QStringLiteral("Released. Pair on other Mac"));
        log::info(log::DeviceManager, "Release: done");
    } else {
        setOwnershipState(DeviceOwnershipState::failed);
        setLastResult(QStringLiteral("Release may have failed"));
        log::error(log::DeviceManager, "Release: not all devices disconnected");
    }
    if (reply)
        reply(success);
    if (success && peerLink_.activePeer())
        peerLink_.sendCommand(DeviceCommand::released);
}

} // namespace pellow
