/*
 * Draws a ring of fading spokes and moves the darkest one on with a timer. The timer runs only
 * between the show and hide events, so a hidden spinner causes no wakeups, and step_ carries on
 * from where it stopped. Eight steps of 100 ms make a turn of 0.8 s.
 */
#include "ui/widgets/Spinner.h"

#include <QPainter>
#include <QTimerEvent>

namespace pellow::ui {

namespace {
constexpr int kSpokes = 8;
constexpr int kSide = 16;
constexpr int kStepMilliseconds = 100;
} // namespace

Spinner::Spinner(QWidget *parent) : QWidget(parent)
{
    setFixedSize(kSide, kSide);
}

void Spinner::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.translate(width() / 2.0, height() / 2.0);
    QColor ink = palette().color(QPalette::WindowText);
    for (int i = 0; i < kSpokes; ++i) {
        // The newest spoke is the darkest; the others fade behind it.
        const int age = (step_ - i + kSpokes) % kSpokes;
        // With step_ at 2, spoke 2 has age 0 and full opacity, spoke 1 has age 1 and about 0.89,
        // and spoke 3 has age 7 and 0.2.
        ink.setAlphaF(1.0 - 0.8 * age / (kSpokes - 1));
        painter.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
        // Without save and restore the rotations would add up from spoke to spoke.
        painter.save();
        painter.rotate(360.0 * i / kSpokes);
        painter.drawLine(QPointF(0, -3.5), QPointF(0, -6.8));
        painter.restore();
    }
}

void Spinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    timer_.start(kStepMilliseconds, this);
}

void Spinner::hideEvent(QHideEvent *event)
{
    timer_.stop();
    QWidget::hideEvent(event);
}

void Spinner::timerEvent(QTimerEvent *event)
{
    // Timers other than the spinner's own belong to the base class.
    if (event->timerId() != timer_.timerId())
        return QWidget::timerEvent(event);
    step_ = (step_ + 1) % kSpokes;
    update();
}

} // namespace pellow::ui
