#pragma once

#include "platform/GlobalHotkey.h"

#include <QObject>

namespace pellow {

class Clock;
class DeviceManager;
class Preferences;

// Control+Alt+D for the application: registered while "globalHotkeyEnabled"
// holds, following every preference change; a press shows the popover and
// asks the device manager to bring the devices here. Logs to "AppDelegate".
class HotkeyController : public QObject {
    Q_OBJECT
public:
    // off: nothing held; registering: asked, no answer yet; armed: held.
    enum class State { off, registering, armed };

    HotkeyController(Preferences &preferences, GlobalHotkey &hotkey, DeviceManager &deviceManager, Clock &clock,
                     QObject *parent = nullptr);
    ~HotkeyController() override;

    State state() const { return state_; }

    // Registers or unregisters as "globalHotkeyEnabled" says.
    void updateHotKeyRegistration();
    // Idempotent: does nothing unless off.
    void registerHotKey();
    void unregisterHotKey();
    // What a press does: the popover, then the device manager.
    void handleHotKeyPressed();

Q_SIGNALS:
    void showPopoverRequested();

private:
    void registrationFinished(quint64 attempt, HotkeyStatus status);

    Preferences &preferences_;
    GlobalHotkey &hotkey_;
    DeviceManager &deviceManager_;
    Clock &clock_;
    State state_ = State::off;
    // Answers of an abandoned registration are dropped.
    quint64 attempt_ = 0;
    bool reportedUnavailable_ = false;
};

} // namespace pellow
