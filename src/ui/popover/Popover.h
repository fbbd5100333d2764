#pragma once

#include <QElapsedTimer>
#include <QRect>
#include <QWidget>

namespace pellow::ui {

// The window that holds the popover's content: a frameless popup beside the
// tray icon that closes when the user clicks elsewhere or presses Escape.
// Where a window cannot place itself (Wayland), a small ordinary window that
// closes when it loses focus. Its height follows the content.
class Popover final : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the content, whose width is fixed.
    explicit Popover(QWidget *content, QWidget *parent = nullptr);

    // Shows it beside the anchor (screen coordinates) and brings it to the front.
    void showAt(const QRect &anchor);
    // Shown, or closed by a click elsewhere a moment ago: a click on the tray
    // icon closes the popup before the icon reports the click.
    bool wasShownJustNow() const;

    bool isPopup() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void fitToContent();

    QWidget *content_;
    QRect anchor_;
    QElapsedTimer closedByClickElsewhere_;
};

} // namespace pellow::ui
