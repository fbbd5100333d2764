#include "switching/DeviceManager.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "switching/Notifier.h"

namespace pellow {

// The peer link calls the two reports in the middle of its own step; the work
// runs after that step has finished.
void DeviceManager::handlePeerReleased()
{
    log::info(log::DeviceManager, "Peer released trackpad");
    clock_.post(weakly([this] {
        setOwnershipState(DeviceOwnershipState::released);
        if (preferences_.boolValue(PreferenceKeys::autoConnect))
            attemptAutoConnect(QStringLiteral("Peer released"), false, false, autoConnectMaxRetries);
        else
            setLastResult(QStringLiteral("Peer released. Check Nearby Devices"));
    }));
}

void DeviceManager::handlePeerConnected()
{
    log::info(log::DeviceManager, "Peer connected to trackpad");
    clock_.post(weakly([this] {
        cancelAndForget(autoConnectRetryWorkItem_);
        // The token stays: a switch of ours still running is abandoned and its results stay inert.
        endSwitch();
        endSleepRelease();
        setOwnershipState(DeviceOwnershipState::otherMac);
        setLastResult(QStringLiteral("Other Mac has pellow"));
        notifier_.notifyDevicesMovedToOtherMac();
    }));
}

void DeviceManager::releaseForPeer(Reply reply)
{
    if (isSwitching_) {
        // In the middle of a switch of our own: do not release.
        reply(false);
        return;
    }
    beginRelease(std::move(reply));
}

} // namespace pellow
