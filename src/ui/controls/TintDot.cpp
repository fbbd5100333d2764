/*
 * Paints an 8 by 8 dot whose tint is turned into a colour of the current palette at each paint,
 * and repaints when the tint changes.
 */
#include "ui/controls/TintDot.h"

#include <QPainter>

namespace pellow::ui {

TintDot::TintDot(QWidget *parent) : QWidget(parent)
{
    setFixedSize(8, 8);
}

void TintDot::setTint(Tint tint)
{
    if (tint == tint_)
        return;
    tint_ = tint;
    update();
}

void TintDot::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(tintColour(tint_, palette()));
    painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}

} // namespace pellow::ui
