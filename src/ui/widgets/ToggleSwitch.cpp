/*
 * Paints a checkable button as a rounded track with a round knob, left when off and right when on.
 * The checked state itself is kept by the base class; painting only reads it.
 */
#include "ui/widgets/ToggleSwitch.h"

#include "ui/style/Tint.h"

#include <QPainter>

namespace pellow::ui {

ToggleSwitch::ToggleSwitch(const QString &accessibleName, QWidget *parent) : Pressable(parent)
{
    setCheckable(true);
    setAccessibleName(accessibleName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ToggleSwitch::sizeHint() const
{
    return {38, 22};
}

void ToggleSwitch::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette &colours = palette();
    const QRectF track = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Half the height as the radius turns the track's ends into half circles.
    const qreal radius = track.height() / 2;
    QColor fill;
    if (isChecked()) {
        fill = colours.color(QPalette::Highlight);
    } else {
        fill = colours.color(QPalette::WindowText);
        fill.setAlphaF(isDarkPalette(colours) ? 0.30 : 0.22);
    }
    // Disabled halves the opacity the fill already has, so an unchecked light track goes from 0.22
    // to 0.11.
    if (!isEnabled())
        fill.setAlphaF(fill.alphaF() * 0.5);
    else if (isDown())
        fill = fill.darker(115);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);

    const qreal knob = track.height() - 4;
    // At 38 by 22 the track runs from 1 to 37 and the knob is 16 wide: x is 3 when off and 19 when
    // on.
    const qreal x = isChecked() ? track.right() - 2 - knob : track.left() + 2;
    painter.setBrush(QColor(0, 0, 0, 40));
    painter.drawEllipse(QRectF(x, track.top() + 2.6, knob, knob));
    painter.setBrush(QColor(255, 255, 255));
    painter.drawEllipse(QRectF(x, track.top() + 2, knob, knob));
    paintFocusRing(painter, QRectF(rect()).adjusted(-0.5, -0.5, 0.5, 0.5), radius + 1);
}

} // namespace pellow::ui
