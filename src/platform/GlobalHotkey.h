#pragma once

#include <QObject>

#include <functional>

namespace pellow {

// Outcomes of a hotkey registration. The numbers are Pellow's own: they appear
// in the log lines and the README lists them.
enum class HotkeyStatus : int {
    registered = 0,
    // The session has neither an X display nor a portal with global shortcuts.
    unavailable = 1,
    // The X display or the portal session could not be reached.
    serviceFailed = 2,
    // Another program holds Control+Alt+D.
    keyTaken = 3,
    // The portal or the user declined the shortcut.
    declined = 4,
    // Any other refusal of the grab or the binding.
    failed = 5,
};

// One system-wide key combination, Control+Alt+D, delivered while any
// application is in front. Everything happens on the main thread.
class GlobalHotkey : public QObject {
    Q_OBJECT
public:
    using Completion = std::function<void(HotkeyStatus status)>;

    using QObject::QObject;

    // Asks the system for the key. The completion runs once, at once or later,
    // unless unregisterHotKey() comes first. A failure leaves nothing held.
    virtual void registerHotKey(Completion completion) = 0;
    // Gives the key back, or abandons a registration under way.
    virtual void unregisterHotKey() = 0;

Q_SIGNALS:
    // The key was pressed (once per press, not per key repeat).
    void activated();
};

} // namespace pellow
