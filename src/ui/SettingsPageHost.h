#pragma once

#include <functional>

namespace pellow {
class BluetoothPeripheralStore;
class Clock;
class DeviceManager;
class LoginItem;
class NetworkDeviceStore;
class Preferences;
} // namespace pellow

namespace pellow::ui {

class MenuPopoverView;

// What the settings page works on.
struct SettingsPageParts {
    BluetoothPeripheralStore &store;
    NetworkDeviceStore &networkDeviceStore;
    DeviceManager &deviceManager;
    Preferences &preferences;
    LoginItem &loginItem;
    Clock &clock;
    // A confirmed "Uninstall".
    std::function<void()> uninstall;
};

// Gives the popover its settings page: one for each visit, which returns to
// the main page when the user leaves it (back, or a Save that went through).
void hostSettingsPage(MenuPopoverView &view, SettingsPageParts parts);

} // namespace pellow::ui
