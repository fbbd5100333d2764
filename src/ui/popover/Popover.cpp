#include "ui/popover/Popover.h"

#include "core/FreedMemory.h"
#include "ui/popover/ClickElsewhereMonitor.h"
#include "ui/popover/PopoverPlacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace pellow::ui {

namespace {

// How long after the popover closed a tray click still counts as one on a
// shown popover, and how long after it opened the focus it gets may still move.
constexpr qint64 kClosingClickMs = 400;

bool placesItself()
{
    return QGuiApplication::platformName() != QLatin1String("wayland");
}

} // namespace

Popover::Popover(QWidget *content, QWidget *parent)
    : QWidget(parent, placesItself() ? Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint : Qt::Window),
      content_(content)
{
    setObjectName(QStringLiteral("popover"));
    setWindowTitle(QStringLiteral("Pellow"));
    auto *layout = new QVBoxLayout(this);
    // The popup draws its own one-pixel border.
    const int border = isPopup() ? 1 : 0;
    layout->setContentsMargins(border, border, border, border);
    layout->addWidget(content_);
    content_->installEventFilter(this);
    fitToContent();
    if (isPopup()) {
        monitor_ = new ClickElsewhereMonitor(this);
        connect(monitor_, &ClickElsewhereMonitor::pressed, this, &Popover::pressedSomewhere);
    }
}

bool Popover::isPopup() const
{
    return windowType() == Qt::Tool;
}

void Popover::showAt(const QRect &anchor)
{
    anchor_ = anchor;
    closedFromElsewhere_.invalidate();
    shown_.start();
    fitToContent();
    if (!isVisible()) {
        show();
        // The content's own layouts settle once it is shown: the window takes
        // their final height before it is first drawn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        fitToContent();
    }
    raise();
    activateWindow();
}

bool Popover::wasShownJustNow() const
{
    return isVisible() || (closedFromElsewhere_.isValid() && closedFromElsewhere_.elapsed() < kClosingClickMs);
}

void Popover::fitToContent()
{
    // The content's width is fixed; its height follows it (wrapped lines).
    const int contentWidth = content_->minimumWidth();
    const int width = contentWidth + 2 * layout()->contentsMargins().left();
    const int contentHeight =
        content_->hasHeightForWidth() ? content_->heightForWidth(contentWidth) : content_->sizeHint().height();
    const QSize size(width, contentHeight + 2 * layout()->contentsMargins().top());
    setFixedSize(size);
    if (!isPopup() || anchor_.isNull())
        return;
    QScreen *screen = QGuiApplication::screenAt(anchor_.center());
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (screen)
        move(popoverPosition(anchor_, size, screen->availableGeometry()));
}

bool Popover::eventFilter(QObject *watched, QEvent *event)
{
    // A page changed or grew: the window follows its height.
    if (watched == content_ && event->type() == QEvent::LayoutRequest)
        fitToContent();
    return QWidget::eventFilter(watched, event);
}

void Popover::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Enter presses the focused button, as Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget());
            button && isAncestorOf(button)) {
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void Popover::pressedSomewhere(const QPoint &globalPosition, Qt::MouseButton button, bool onPanel)
{
    if (!isVisible() || frameGeometry().contains(globalPosition))
        return;
    // A press on the tray icon is the icon's to answer, where the tray tells
    // its place. Elsewhere a left press on a panel may be on the icon too,
    // which then keeps the popover; a right one toggles it, so it closes.
    const bool onIcon = anchor_.width() > 1 && anchor_.contains(globalPosition);
    if (onIcon || (onPanel && button == Qt::LeftButton))
        return;
    closeFromElsewhere();
}

void Popover::closeFromElsewhere()
{
    closedFromElsewhere_.start();
    close();
}

void Popover::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // Once the closing has been handled, the closed window gives back its
    // native window and backing store (made again at the next opening), and
    // laying out and drawing the pages leaves free heap behind, which goes back.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (!isVisible())
                destroy();
            returnFreedMemory();
        },
        Qt::QueuedConnection);
}

void Popover::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Focus gone elsewhere (another window, a locker) closes it; looked at
    // once the event is over, as closing it takes the focus away too.
    if (event->type() == QEvent::ActivationChange && isVisible() && !isActiveWindow())
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Qt also reports the end of another program's grab (a
                // panel's menu) as a loss; the focus may still be here.
                if (!isVisible() || isActiveWindow())
                    return;
                using Focus = ClickElsewhereMonitor::Focus;
                const Focus focus = monitor_ ? monitor_->focus(winId()) : Focus::window;
                if (focus == Focus::here)
                    return;
                // Opened a moment ago from a panel's menu: the window manager
                // hands the focus back to the panel as the menu goes. Take it again.
                if (focus == Focus::panel && shown_.isValid() && shown_.elapsed() < kClosingClickMs)
                    activateWindow();
                else
                    closeFromElsewhere();
            },
            Qt::QueuedConnection);
}

void Popover::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    if (!isPopup())
        return;
    QColor border = palette().color(QPalette::WindowText);
    border.setAlphaF(0.25);
    painter.setPen(border);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace pellow::ui
