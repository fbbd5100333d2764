#pragma once

#include "platform/GlobalHotkey.h"

#include <QObject>

#include <optional>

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
    // Why the wanted key is not held: the status of the last registration,
    // until one succeeds or the preference turns the hotkey off.
    std::optional<HotkeyStatus> failure() const { return failure_; }

    // Registers or unregisters as "globalHotkeyEnabled" says.
    void updateHotKeyRegistration();
    // Idempotent: does nothing unless off.
    void registerHotKey();
    void unregisterHotKey();
    // Tries a failed registration again (the popover calls it as it opens).
    void retryAfterFailure();
    // What a press does: the popover, then the device manager.
    void handleHotKeyPressed();

Q_SIGNALS:
    void showPopoverRequested();
    void failureChanged();

private:
    void registrationFinished(quint64 attempt, HotkeyStatus status);
    void logFailure(HotkeyStatus status);
    void setFailure(std::optional<HotkeyStatus> failure);

    Preferences &preferences_;
    GlobalHotkey &hotkey_;
    DeviceManager &deviceManager_;
    Clock &clock_;
    State state_ = State::off;
    // Answers of an abandoned registration are dropped.
    quint64 attempt_ = 0;
    std::optional<HotkeyStatus> failure_;
    // A retry that fails the same way again is not logged again.
    std::optional<HotkeyStatus> loggedFailure_;
};

} // namespace pellow
