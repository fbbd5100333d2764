/*
 * Keeps the global hotkey in step with the preference and turns a press into a popover request
 * followed by a call to the device manager. registerHotKey moves the state from off to
 * registering, and the answer in registrationFinished moves it to armed or back to off. The
 * attempt number ties an answer to its request. The constructor only connects signals, so the
 * starting state needs a call to updateHotKeyRegistration.
 */
#include "app/HotkeyController.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "switching/DeviceManager.h"

#include <QPointer>

namespace pellow {

HotkeyController::HotkeyController(Preferences &preferences, GlobalHotkey &hotkey, DeviceManager &deviceManager,
                                   Clock &clock, QObject *parent)
    : QObject(parent), preferences_(preferences), hotkey_(hotkey), deviceManager_(deviceManager), clock_(clock)
{
    connect(&preferences_, &Preferences::changed, this, &HotkeyController::updateHotKeyRegistration);
    // The press is handled after the event that delivered it.
    connect(&hotkey_, &GlobalHotkey::activated, this, [this] {
        // The QPointer turns null if the controller is destroyed before the posted call runs.
        clock_.post([self = QPointer<HotkeyController>(this)] {
            if (self)
                self->handleHotKeyPressed();
        });
    });
}

HotkeyController::~HotkeyController()
{
    unregisterHotKey();
}

void HotkeyController::updateHotKeyRegistration()
{
    if (preferences_.boolValue(PreferenceKeys::globalHotkeyEnabled))
        registerHotKey();
    else
        unregisterHotKey();
}

void HotkeyController::registerHotKey()
{
    if (state_ != State::off)
        return;
    // State and attempt are set before the call, so that an answer given from inside it is
    // accepted too.
    state_ = State::registering;
    const quint64 attempt = ++attempt_;
    hotkey_.registerHotKey([self = QPointer<HotkeyController>(this), attempt](HotkeyStatus status) {
        if (self)
            self->registrationFinished(attempt, status);
    });
}

void HotkeyController::registrationFinished(quint64 attempt, HotkeyStatus status)
{
    // Turning the preference off and on while attempt 1 is pending makes the number 2, then 3; a
    // late answer to 1 matches nothing and is dropped.
    if (attempt != attempt_ || state_ != State::registering)
        return;
    if (status == HotkeyStatus::registered) {
        state_ = State::armed;
        loggedFailure_.reset();
        log::info(log::AppDelegate, "Global hotkey registered: %d", static_cast<int>(status));
        setFailure(std::nullopt);
        return;
    }
    // Back to off, since registerHotKey would otherwise refuse the next try.
    state_ = State::off;
    if (loggedFailure_ != status)
        logFailure(status);
    loggedFailure_ = status;
    setFailure(status);
}

void HotkeyController::logFailure(HotkeyStatus status)
{
    const int number = static_cast<int>(status);
    switch (status) {
    case HotkeyStatus::registered:
        break;
    case HotkeyStatus::unavailable:
        log::info(log::AppDelegate,
                  "Global hotkey unavailable: %d (no X display and no desktop portal for global shortcuts; "
                  "bind a key to \"pellow --switch\" in the desktop's keyboard settings)",
                  number);
        break;
    case HotkeyStatus::serviceFailed:
        log::error(log::AppDelegate, "Global hotkey handler failed: %d", number);
        break;
    case HotkeyStatus::keyTaken:
    case HotkeyStatus::declined:
    case HotkeyStatus::failed:
        log::error(log::AppDelegate, "Global hotkey registration failed: %d", number);
        break;
    }
}

void HotkeyController::setFailure(std::optional<HotkeyStatus> failure)
{
    if (failure == failure_)
        return;
    failure_ = failure;
    Q_EMIT failureChanged();
}

void HotkeyController::retryAfterFailure()
{
    // The failure stays set while a retry is pending; a second call then reaches registerHotKey,
    // which returns because the state is not off.
    if (failure_)
        updateHotKeyRegistration();
}

void HotkeyController::unregisterHotKey()
{
    // Cleared before the state is checked: a failed registration is already off but still has a
    // failure to withdraw.
    setFailure(std::nullopt);
    loggedFailure_.reset();
    if (state_ == State::off)
        return;
    // Raised first, so that an answer still to come from the old registration no longer matches.
    ++attempt_;
    hotkey_.unregisterHotKey();
    state_ = State::off;
}

void HotkeyController::handleHotKeyPressed()
{
    Q_EMIT showPopoverRequested();
    deviceManager_.handleHotKey();
}

} // namespace pellow
