#pragma once

#include "platform/GlobalHotkey.h"
#include "platform/linux/hotkey/KeyRepeatFilter.h"

#include <QByteArray>
#include <QList>

#include <memory>

class QSocketNotifier;
struct xcb_connection_t;

namespace pellow {

// Control+Alt+D on an X display: a passive grab on the root window for every
// key that types "d", with Control and Alt under each combination of Caps Lock
// and Num Lock. Uses a connection of its own, made at the first registration
// and kept (the server may refuse a connection made right after one closed),
// so the grabbed presses never reach Qt's windows and no Qt platform plugin
// is needed.
class X11GlobalHotkey final : public GlobalHotkey {
    Q_OBJECT
public:
    // display: the X display name, as in $DISPLAY.
    explicit X11GlobalHotkey(QByteArray display, QObject *parent = nullptr);
    ~X11GlobalHotkey() override;

    void registerHotKey(Completion completion) override;
    void unregisterHotKey() override;

private:
    bool connectToDisplay();
    HotkeyStatus grab();
    void ungrab();
    void disconnect();
    void readEvents();

    QByteArray display_;
    xcb_connection_t *connection_ = nullptr;
    std::uint32_t root_ = 0;
    // The grabs held: one per key code and modifier set.
    QList<std::pair<std::uint8_t, std::uint16_t>> grabs_;
    std::unique_ptr<QSocketNotifier> notifier_;
    KeyRepeatFilter repeats_;
};

} // namespace pellow
