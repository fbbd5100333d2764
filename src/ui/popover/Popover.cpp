#include "ui/popover/Popover.h"

#include "ui/popover/PopoverPlacement.h"

#include <QAbstractButton>
#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

namespace pellow::ui {

namespace {

// How long after a popup closed a tray click still counts as one on a shown popover.
constexpr qint64 kClosingClickMs = 400;

bool placesItself()
{
    return QGuiApplication::platformName() != QLatin1String("wayland");
}

} // namespace

Popover::Popover(QWidget *content, QWidget *parent)
    : QWidget(parent, placesItself() ? Qt::Popup | Qt::FramelessWindowHint : Qt::Window), content_(content)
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
}

bool Popover::isPopup() const
{
    return windowType() == Qt::Popup;
}

void Popover::showAt(const QRect &anchor)
{
    anchor_ = anchor;
    closedByClickElsewhere_.invalidate();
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
    return isVisible() || (closedByClickElsewhere_.isValid() && closedByClickElsewhere_.elapsed() < kClosingClickMs);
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

void Popover::mousePressEvent(QMouseEvent *event)
{
    // A popup sees the press that closes it, outside its own area.
    if (isPopup() && !rect().contains(event->position().toPoint()))
        closedByClickElsewhere_.start();
    QWidget::mousePressEvent(event);
}

void Popover::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The ordinary window stands in for a popup: it closes when focus goes elsewhere.
    if (event->type() == QEvent::ActivationChange && !isPopup() && isVisible() && !isActiveWindow())
        close();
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
