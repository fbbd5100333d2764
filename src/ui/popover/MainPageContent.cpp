/*
 * Derives everything the main page shows from one Source, without touching a widget or keeping
 * state. MainPageContent::from takes the status texts, symbol and tint from statusFor, then adds
 * the parts that depend on whether a switch runs, one row per peripheral, the peer line and the
 * choice of buttons. The same source gives the same content, so a caller can rebuild it whole on
 * each change. hotkeyFailureText stands apart and words the hotkey badge's reason.
 */
#include "ui/popover/MainPageContent.h"

#include "bluetooth/BluetoothPeripheralStore.h"

#include <algorithm>

namespace pellow::ui {

namespace {

using State = DeviceOwnershipState;

// The status card's row of the state table.
MainPageContent::Status statusFor(const MainPageContent::Source &source)
{
    // The last result replaces the fixed subtitle only in the states that call this, releasing and
    // failed; the others ignore it.
    auto orFallback = [&source](const QString &fallback) {
        return source.lastResult.isEmpty() ? fallback : source.lastResult;
    };
    switch (source.ownershipState) {
    case State::unknown:
        return {QStringLiteral("Set up your devices"), QStringLiteral("Choose the Magic devices to manage."),
                QStringLiteral("questionmark.circle"), Tint::secondary};
    case State::thisMac:
        return {QStringLiteral("This Mac has pellow"), QStringLiteral("Managed devices are available here."),
                QStringLiteral("hand.pinch.fill"), Tint::green};
    case State::partiallyThisMac:
        return {QStringLiteral("Partly on this Mac"), QStringLiteral("Some devices are here, some are not."),
                QStringLiteral("circle.lefthalf.filled"), Tint::orange};
    case State::otherMac:
        return {QStringLiteral("Other Mac has pellow"), QStringLiteral("The other Mac is using the devices."),
                QStringLiteral("desktopcomputer"), Tint::secondary};
    case State::released:
        return {QStringLiteral("Ready to switch"), QStringLiteral("Devices are free to connect."),
                QStringLiteral("circle.dotted"), Tint::secondary};
    case State::switchingToThisMac: {
        // With one peripheral named "Keyboard" this reads "Connecting Keyboard...". With none, or
        // with two or more, no name is given.
        const QString subtitle =
            source.peripherals.size() == 1
                ? QStringLiteral("Connecting ") + source.peripherals.first().name + QStringLiteral("...")
                : QStringLiteral("Connecting devices...");
        return {QStringLiteral("Taking pellow"), subtitle, QStringLiteral("arrow.triangle.2.circlepath"), Tint::orange};
    }
    case State::releasing:
        return {QStringLiteral("Letting go"), orFallback(QStringLiteral("Releasing...")),
                QStringLiteral("arrow.right.circle"), Tint::orange};
    case State::failed:
        return {QStringLiteral("Needs a nudge"), orFallback(QStringLiteral("Try switching again.")),
                QStringLiteral("exclamationmark.triangle.fill"), Tint::red};
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new state is not handled.
    return {};
}

} // namespace

QString peerLineText(const std::optional<NetworkDevice> &peer, bool reachable)
{
    if (!peer)
        return QStringLiteral("No peer added");
    // Lowered because the word stands in the middle of the line.
    return QStringLiteral("Peer ") + reachabilityWord(reachable).toLower() + QStringLiteral(", ") + peerDetail(*peer);
}

MainPageContent MainPageContent::from(const Source &source)
{
    MainPageContent content;
    content.status = statusFor(source);
    // statusFor leaves both flags false. They come from different inputs: a release under way can
    // spin, but only switchingToThisMac offers Cancel.
    content.status.spinning = source.isSwitching;
    content.status.showsCancel = source.ownershipState == State::switchingToThisMac;

    for (const BluetoothPeripheral &device : source.peripherals) {
        DeviceRow row;
        row.symbol = BluetoothPeripheralStore::symbolName(device.name);
        row.name = device.name;
        // Being connected wins over a running switch: a device already here is green while the
        // others are still orange. Grey is left for a missing device when nothing runs.
        row.dot = device.isConnected ? Tint::green : source.isSwitching ? Tint::orange : Tint::grey;
        // Otherwise the word stays empty, and the row hides its label.
        if (!source.isSwitching)
            row.word = device.isConnected ? QStringLiteral("Connected") : QStringLiteral("Disconnected");
        content.devices.append(row);
    }

    content.showsPeerAndActions = !source.isSwitching;
    content.peerReachable = source.isPeerReachable;
    content.peerText = peerLineText(source.activePeer, source.isPeerReachable);
    // One connected device out of three is enough to offer Release. An empty list has none, so it
    // gives switchToMe.
    const bool anyConnected = std::any_of(source.peripherals.cbegin(), source.peripherals.cend(),
                                          [](const BluetoothPeripheral &device) { return device.isConnected; });
    content.actions = anyConnected ? Actions::release : Actions::switchToMe;
    return content;
}

QString hotkeyFailureText(HotkeyStatus status)
{
    QString why;
    switch (status) {
    // No failure, so no text: the badge takes an empty reason as a working key.
    case HotkeyStatus::registered:
        return {};
    case HotkeyStatus::unavailable:
        why = QStringLiteral(
            "this desktop offers no global shortcuts; bind a key to \u201cpellow --switch\u201d in its "
            "keyboard settings");
        break;
    case HotkeyStatus::serviceFailed:
        why = QStringLiteral("the X display or the desktop portal could not be reached");
        break;
    case HotkeyStatus::keyTaken:
        why = QStringLiteral("another program holds this key");
        break;
    case HotkeyStatus::declined:
        why = QStringLiteral("the desktop declined the shortcut");
        break;
    case HotkeyStatus::failed:
        why = QStringLiteral("the desktop refused the key");
        break;
    }
    // The reason goes in first and the number second. A chained arg would also read place marks
    // inside the reason, so the texts above must not contain a percent sign followed by a digit.
    return QStringLiteral("%1 (status %2)").arg(why).arg(static_cast<int>(status));
}

} // namespace pellow::ui
