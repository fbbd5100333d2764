#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPoint>

#include <cstdint>

struct xcb_connection_t;

namespace pellow::ui {

// Every mouse press on the X11 screen, in any window, without a grab: the
// X input extension's raw presses, which the server sends to whoever asks on
// the root window while other programs (a screen locker) keep their grabs.
// Nothing on other platforms.
class ClickElsewhereMonitor final : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit ClickElsewhereMonitor(QObject *parent = nullptr);
    ~ClickElsewhereMonitor() override;

    bool isActive() const { return connection_ != nullptr; }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

Q_SIGNALS:
    // Where the pointer is as the press is seen.
    void pressed(const QPoint &globalPosition);

private:
    xcb_connection_t *connection_ = nullptr;
    std::uint8_t inputOpcode_ = 0;
};

} // namespace pellow::ui
