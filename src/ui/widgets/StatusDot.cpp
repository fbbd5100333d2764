/*
 * Draws a filled circle in a fixed 8 by 8 widget; setTint stores a new tint and schedules the
 * repaint, in which paintEvent resolves it against the current palette.
 */
#include "ui/widgets/StatusDot.h"

#include <QPainter>

namespace pellow::ui {

StatusDot::StatusDot(Tint tint, QWidget *parent) : QWidget(parent), tint_(tint)
{
    setFixedSize(8, 8);
}

void StatusDot::setTint(Tint tint)
{
    if (tint == tint_)
        return;
    tint_ = tint;
    update();
}

void StatusDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tintColor(tint_, palette()));
    painter.drawEllipse(QRectF(rect()));
}

} // namespace pellow::ui
