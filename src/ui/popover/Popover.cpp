#include "ui/popover/Popover.h"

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

// How long after the popover closed a tray click still counts as one on a shown popover.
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
        auto *monitor = new ClickElsewhereMonitor(this);
        connect(monitor, &ClickElsewhereMonitor::pressed, this, &Popover::pressedSomewhere);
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
        if (auto *button = qobject_cast<QAbstractButton *>(QApplication::focusWidget()); button && isAncestorOf(button)) {
            button->click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void Popover::pressedSomewhere(const QPoint &globalPosition)
{
    // A press on the tray icon is the icon's to answer (a left click keeps
    // the popover); where the icon is unknown, the anchor is the pointer.
    const bool onIcon = anchor_.width() > 1 && anchor_.contains(globalPosition);
    if (isVisible() && !frameGeometry().contains(globalPosition) && !onIcon)
        closeFromElsewhere();
}

void Popover::closeFromElsewhere()
{
    closedFromElsewhere_.start();
    close();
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
                if (isVisible() && !isActiveWindow())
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
