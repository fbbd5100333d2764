#pragma once

#include <QElapsedTimer>
#include <QRect>
#include <QWidget>

namespace pellow::ui {

class ClickElsewhereMonitor;

// The window that holds the popover's content: a frameless tool window beside
// the tray icon that takes the focus and closes when it loses it, when the
// user clicks elsewhere or presses Escape. It holds no grab, so a screen
// locker can take the keyboard and pointer while it is shown. Where a window
// cannot place itself (Wayland), a small ordinary window that closes when it
// loses focus. Its height follows the content.
class Popover final : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the content, whose width is fixed.
    explicit Popover(QWidget *content, QWidget *parent = nullptr);

    // Shows it beside the anchor (screen coordinates) and brings it to the front.
    void showAt(const QRect &anchor);
    // Shown, or closed by a press elsewhere or the focus going elsewhere a
    // moment ago: the press of a click on the tray icon does that before the
    // icon reports the click.
    bool wasShownJustNow() const;

    // Beside the tray icon, drawn with a border (not on Wayland).
    bool isPopup() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fitToContent();
    void pressedSomewhere(const QPoint &globalPosition, Qt::MouseButton button, bool onPanel);
    void closeFromElsewhere();

    QWidget *content_;
    ClickElsewhereMonitor *monitor_ = nullptr;
    QRect anchor_;
    QElapsedTimer closedFromElsewhere_;
    QElapsedTimer shown_;
};

} // namespace pellow::ui
