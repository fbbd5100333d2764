/*
 * Paints an enabled button by hand as a rounded box in the highlight colour, darker when pressed
 * and lighter under the mouse, and leaves a disabled one to QPushButton.
 */
#include "ProminentButton.h"

#include <QPainter>

namespace pellow::ui {

void ProminentButton::paintEvent(QPaintEvent *event)
{
    if (!isEnabled()) {
        QPushButton::paintEvent(event);
        return;
    }
    QColor fill = palette().color(QPalette::Highlight);
    // Pressed is tested first, since a pressed button is usually under the mouse too.
    if (isDown())
        fill = fill.darker(120);
    else if (underMouse())
        fill = fill.lighter(108);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the pen's width falls outside the rectangle, so the inset keeps the edge from being
    // clipped.
    const QRectF area = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    painter.setPen(QPen(hasFocus() ? palette().color(QPalette::Text) : fill.darker(125), hasFocus() ? 1.5 : 1.0));
    painter.setBrush(fill);
    painter.drawRoundedRect(area, 3, 3);
    painter.setPen(palette().color(QPalette::HighlightedText));
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

} // namespace pellow::ui
