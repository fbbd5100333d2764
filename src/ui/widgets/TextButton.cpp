#include "TextButton.h"

#include <QPainter>

namespace pellow {

TextButton::TextButton(const QString &text, Look look, Size size, QWidget *parent)
    : Pressable(parent), look_(look), size_(size)
{
    setText(text);
    setTextStyle(this, size == Size::large ? TextStyle::semiboldBody
                       : size == Size::small ? TextStyle::caption
                                             : TextStyle::body);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void TextButton::setTint(Tint tint)
{
    tint_ = tint;
    update();
}

int TextButton::buttonHeight() const
{
    switch (size_) {
    case Size::small:
        return fontMetrics().height() + 8;
    case Size::regular:
        return fontMetrics().height() + 12;
    case Size::large:
        return fontMetrics().height() + 18;
    }
    return fontMetrics().height();
}

int TextButton::horizontalPadding() const
{
    return size_ == Size::small ? 10 : 14;
}

QSize TextButton::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(text()) + 2 * horizontalPadding(), buttonHeight()};
}

QSize TextButton::minimumSizeHint() const
{
    return sizeHint();
}

void TextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = size_ == Size::large ? 8 : 6;
    const QPalette &colours = palette();
    QColor fill;
    QColor ink;
    if (look_ == Look::prominent) {
        fill = colours.color(QPalette::Highlight);
        ink = colours.color(QPalette::HighlightedText);
    } else {
        ink = look_ == Look::tinted ? tintColor(tint_, colours) : colours.color(QPalette::WindowText);
        fill = ink;
        fill.setAlphaF(look_ == Look::bordered ? 0.09 : isDarkPalette(colours) ? 0.22 : 0.13);
    }
    if (!isEnabled()) {
        fill = colours.color(QPalette::WindowText);
        fill.setAlphaF(0.07);
        ink = colours.color(QPalette::Disabled, QPalette::WindowText);
    } else if (isDown()) {
        fill = fill.darker(125);
    } else if (isHovered()) {
        fill = fill.lighter(108);
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(area, radius, radius);
    painter.setPen(ink);
    painter.drawText(rect(), int(Qt::AlignCenter | Qt::TextSingleLine), text());
    if (look_ == Look::prominent)
        paintFocusRing(painter, QRectF(rect()).adjusted(2, 2, -2, -2), radius - 2, ink); // on its own fill
    else
        paintFocusRing(painter, QRectF(rect()), radius);
}

} // namespace pellow
