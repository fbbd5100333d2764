/*
 * Gives custom buttons their keyboard, hover and painting behaviour. The enter and leave events
 * keep hovered_ current and ask for a repaint; subclasses call the paint helpers from their own
 * paintEvent(), and these read the state at that moment. Enter and Return go through click(), so
 * they raise the same signals as the mouse, while other keys are left to QAbstractButton.
 */
#include "ui/widgets/Pressable.h"

#include <QKeyEvent>
#include <QPainter>

namespace pellow::ui {

Pressable::Pressable(QWidget *parent) : QAbstractButton(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
}

void Pressable::keyPressEvent(QKeyEvent *event)
{
    // Holding the key down counts as one click. The keypad's Enter carries a modifier of its own,
    // so that one is masked out; with Ctrl, Shift or Alt the key goes to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !event->isAutoRepeat() &&
        (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void Pressable::enterEvent(QEnterEvent *event)
{
    hovered_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void Pressable::leaveEvent(QEvent *event)
{
    hovered_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void Pressable::paintFocusRing(QPainter &painter, const QRectF &rect, qreal radius, QColor color) const
{
    // Like the desktop's own controls: a ring after Tab, none after a click.
    if (!hasFocus() || !window()->testAttribute(Qt::WA_KeyboardFocusChange))
        return;
    // Pen and brush are put back afterwards, so a caller can go on painting with its own.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(color.isValid() ? color : palette().color(QPalette::Highlight), 2));
    painter.setBrush(Qt::NoBrush);
    // A two-pixel pen reaches one pixel to each side of its path, so this inset keeps the ring
    // inside the rectangle.
    painter.drawRoundedRect(rect.adjusted(1, 1, -1, -1), radius, radius);
    painter.restore();
}

void Pressable::paintPressWash(QPainter &painter, const QRectF &rect, qreal radius) const
{
    if (!isDown() && !hovered_)
        return;
    QColor wash = palette().color(QPalette::WindowText);
    // Pressed outranks hovered and gets twice the strength.
    wash.setAlphaF(isDown() ? 0.12 : 0.06);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(wash);
    painter.drawRoundedRect(rect, radius, radius);
    painter.restore();
}

void Pressable::paintRowBackground(QPainter &painter) const
{
    // The ring is painted last so that the wash does not tint it.
    paintPressWash(painter, QRectF(rect()), 8);
    paintFocusRing(painter, QRectF(rect()), 8);
}

} // namespace pellow::ui
