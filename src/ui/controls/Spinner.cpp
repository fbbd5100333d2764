/*
 * Draws a grey ring with a 100-degree arc over it and turns the arc by timer. Showing the widget
 * starts the timer and hiding it stops it; each tick moves the angle and asks for a repaint.
 */
#include "ui/controls/Spinner.h"

#include "ui/style/Tint.h"

#include <QPainter>
#include <QTimerEvent>

namespace pellow::ui {

namespace {
// Twelve steps of 30 degrees make a full turn, which takes 600 ms.
constexpr int kStepMs = 50;
constexpr int kStepDegrees = 30;
} // namespace

Spinner::Spinner(int side, QWidget *parent) : QWidget(parent)
{
    setFixedSize(side, side);
    setAccessibleName(QStringLiteral("In progress"));
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // A ninth of the width, but at least 2: a side of 36 gives 4, a side of 12 gives 2.
    const qreal pen = qMax(2.0, width() / 9.0);
    const QRectF ring = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(tintColour(Tint::grey, palette()), pen));
    painter.drawEllipse(ring);
    // The start angle below is negated, so the arc runs clockwise as angle_ grows.
    painter.setPen(QPen(tintColour(Tint::secondary, palette()), pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree, anticlockwise.
    painter.drawArc(ring, -angle_ * 16, 100 * 16);
}

void Spinner::showEvent(QShowEvent *)
{
    timer_.start(kStepMs, this);
}

void Spinner::hideEvent(QHideEvent *)
{
    timer_.stop();
}

void Spinner::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != timer_.timerId())
        return;
    angle_ = (angle_ + kStepDegrees) % 360;
    update();
}

} // namespace pellow::ui
