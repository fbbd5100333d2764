#pragma once

#include "bluetooth/BluetoothPeripheral.h"
#include "peer/NetworkDevice.h"
#include "platform/GlobalHotkey.h"
#include "switching/DeviceOwnershipState.h"
#include "ui/style/Tint.h"
#include "ui/widgets/PeerTexts.h"

#include <QList>
#include <QString>

#include <optional>

namespace pellow::ui {

// What the main page shows, derived from the published state alone.
struct MainPageContent {
    // What the page is derived from.
    struct Source {
        DeviceOwnershipState ownershipState = DeviceOwnershipState::unknown;
        bool isSwitching = false;
        QString lastResult;
        QList<BluetoothPeripheral> peripherals;
        std::optional<NetworkDevice> activePeer;
        bool isPeerReachable = false;
    };

    struct Status {
        QString title;
        QString subtitle;
        QString symbol;
        Tint tint = Tint::secondary;
        bool spinning = false;
        bool showsCancel = false;
    };

    struct DeviceRow {
        QString symbol;
        QString name;
        Tint dot = Tint::grey;
        // "Connected" or "Disconnected"; empty while a switch runs.
        QString word;
    };

    enum class Actions { switchToMe, release };

    Status status;
    QList<DeviceRow> devices;
    // The peer line and the action buttons show only while no switch runs.
    bool showsPeerAndActions = true;
    bool peerReachable = false;
    QString peerText;
    // "Switch to Me" with "Quick Connect" while nothing is connected, else "Release".
    Actions actions = Actions::switchToMe;

    static MainPageContent from(const Source &source);
};

QString peerLineText(const std::optional<NetworkDevice> &peer, bool reachable);

inline const QString kHotkeyName = QStringLiteral("Control Option D");
// Why the hotkey is unavailable, for the badge's tooltip.
QString hotkeyFailureText(HotkeyStatus status);

} // namespace pellow::ui
