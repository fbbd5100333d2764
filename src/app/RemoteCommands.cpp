/*
 * Carries out a command from another process and returns the bytes to answer with. run compares
 * the whole command, case included, with InstanceChannel's names. Status builds a report; the
 * other three set off an action and answer "OK", which says that the request was passed on, not
 * that it succeeded.
 */
#include "app/RemoteCommands.h"

#include "app/HotkeyController.h"
#include "app/InstanceChannel.h"
#include "app/StatusReport.h"
#include "core/Log.h"
#include "switching/DeviceManager.h"

#include <QJsonDocument>

namespace pellow {

RemoteCommands::RemoteCommands(HotkeyController &hotkey, DeviceManager &deviceManager,
                               const BluetoothPeripheralStore &store, const NetworkDeviceStore &networkDeviceStore,
                               QObject *parent)
    : QObject(parent), hotkey_(hotkey), deviceManager_(deviceManager), store_(store),
      networkDeviceStore_(networkDeviceStore)
{
}

QByteArray RemoteCommands::run(const QByteArray &command)
{
    static const QByteArray ok = "OK";
    if (command == InstanceChannel::kStatus)
        return QJsonDocument(statusReport(deviceManager_, store_, networkDeviceStore_)).toJson(QJsonDocument::Compact);
    if (command == InstanceChannel::kShowPopover) {
        log::info(log::AppDelegate, "Another start of Pellow asked for the popover");
        Q_EMIT showPopoverRequested();
        return ok;
    }
    if (command == InstanceChannel::kSwitch) {
        log::info(log::AppDelegate, "Switch requested by another process");
        // Takes the same path as a key press, registered or not, so the popover request comes from
        // the controller's signal, not from this class.
        hotkey_.handleHotKeyPressed();
        return ok;
    }
    if (command == InstanceChannel::kRelease) {
        log::info(log::AppDelegate, "Release requested by another process");
        deviceManager_.release();
        return ok;
    }
    return {};
}

} // namespace pellow
