/*
 * Draws a filled button wholly by hand: the body, a focus ring, then icon and text in white,
 * centred as one group. The style takes no part, so sizeHint() works out its own size, and it must
 * count text, icon and gap the same way as paintEvent() does. fill() takes the colour from the
 * tint or the palette at each paint, and paintEvent() then adapts it to the disabled or pressed
 * state.
 */
#include "ui/controls/ActionButton.h"

#include <QPainter>
#include <QPainterPath>

namespace pellow::ui {

namespace {
constexpr int kHeight = 32;
constexpr qreal kRadius = 7;
constexpr int kIconText = 6;
} // namespace

ActionButton::ActionButton(const QString &text, QWidget *parent) : QPushButton(text, parent)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::StrongFocus);
}

ActionButton::ActionButton(const QString &text, Tint tint, QWidget *parent) : ActionButton(text, parent)
{
    // tint_ has a value even when none was asked for, so this flag alone tells fill() whether to
    // use it.
    tinted_ = true;
    tint_ = tint;
}

QSize ActionButton::sizeHint() const
{
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int iconWidth = icon().isNull() ? 0 : iconSize().width() + kIconText;
    // The 24 leaves 12 pixels at each side: a text of 60 with an icon of 16 asks for 60 + 16 + 6 +
    // 24 = 106.
    return {textWidth + iconWidth + 24, kHeight};
}

QColor ActionButton::fill() const
{
    return tinted_ ? tintColor(tint_, palette()) : palette().color(QPalette::Highlight);
}

void ActionButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor colour = fill();
    if (!isEnabled())
        colour.setAlphaF(0.45);
    else if (isDown())
        colour = colour.darker(118);
    const QRectF body = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawRoundedRect(body, kRadius, kRadius);
    if (hasFocus()) {
        // A ring inside the edge, visible on any fill.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
        painter.drawRoundedRect(body.adjusted(2.5, 2.5, -2.5, -2.5), kRadius - 2, kRadius - 2);
    }

    const QColor ink = Qt::white;
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const QSize iconExtent = icon().isNull() ? QSize() : iconSize();
    const int contentWidth = textWidth + (iconExtent.isEmpty() ? 0 : iconExtent.width() + kIconText);
    // In a width of 200, that text and icon take up 82, so the icon starts at 59 and the text at
    // 81.
    int x = (width() - contentWidth) / 2;
    if (!iconExtent.isEmpty()) {
        const QRect iconRect(QPoint(x, (height() - iconExtent.height()) / 2), iconExtent);
        // The symbol is drawn in white whatever its own tint.
        QPixmap glyph = icon().pixmap(iconExtent, devicePixelRatioF());
        QPainter tintPainter(&glyph);
        // SourceIn keeps the glyph's transparency and replaces its colour, so the fill below
        // whitens the shape and not the square around it.
        tintPainter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        tintPainter.fillRect(glyph.rect(), ink);
        // The painter must let go of the pixmap before the pixmap is drawn.
        tintPainter.end();
        painter.drawPixmap(iconRect, glyph);
        x += iconExtent.width() + kIconText;
    }
    painter.setPen(ink);
    painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace pellow::ui
