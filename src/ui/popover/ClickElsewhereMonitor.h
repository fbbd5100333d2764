#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>

#include <array>
#include <cstdint>

struct xcb_connection_t;

namespace pellow::ui {

// Every mouse press on the X11 screen, in any window, without a grab: the
// X input extension's raw presses, which the server sends to whoever asks on
// the root window while other programs (a screen locker) keep their grabs;
// and whether the keyboard focus is in another window. Nothing on other
// platforms.
class ClickElsewhereMonitor final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit ClickElsewhereMonitor(QObject *parent = nullptr);
    ~ClickElsewhereMonitor() override;

    bool isActive() const { return connection_ != nullptr; }

    // Where the keyboard focus is, seen from a window of ours: there or
    // nowhere (as while a menu's grab ends), on a panel or the window
    // manager's own windows, or in another window.
    enum class Focus { here, panel, window };
    Focus focus(std::uint32_t ownWindow) const;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    // Where the pointer is as the press is seen, and whether that is on a
    // panel (a dock window) or a menu: a press on the panel's menu may be seen
    // only after what it chose (opening the popover) has arrived.
    void pressed(const QPoint &globalPosition, Qt::MouseButton button, bool onPanel);

private:
    bool onPanel(std::uint32_t root) const;
    bool isDock(std::uint32_t window) const;
    bool hasWindowType(std::uint32_t window) const;

    xcb_connection_t *connection_ = nullptr;
    std::uint8_t inputOpcode_ = 0;
    std::uint32_t windowType_ = 0;
    std::array<std::uint32_t, 3> panelTypes_{};
};

} // namespace pellow::ui
