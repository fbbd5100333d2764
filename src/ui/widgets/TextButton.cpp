/*
 * Sizes and paints a text button from its look, size, optional tint and optional symbol. The size
 * hint and the painting share the same font metrics, padding and symbol side, so the content fits
 * the hinted size. Painting picks the fill and ink for the look, adjusts both for the state, then
 * draws background, symbol, label and focus ring in that order.
 */
#include "ui/widgets/TextButton.h"

#include "ui/icons/Symbols.h"
#include "ui/style/Contrast.h"
#include "ui/style/Metrics.h"
#include "ui/style/Typography.h"

#include <QPainter>

namespace pellow::ui {

namespace {
constexpr int kSymbolGap = 6;
} // namespace

TextButton::TextButton(const QString &text, Look look, Size size, QWidget *parent)
    : Pressable(parent), look_(look), size_(size)
{
    setText(text);
    setTextStyle(this, size == Size::large   ? TextStyle::semiboldBody
                       : size == Size::small ? TextStyle::caption
                                             : TextStyle::body);
    setSizePolicy(size == Size::large ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
}

// The tint changes colours alone, so a repaint is enough and the layout is left as it is.
void TextButton::setTint(Tint tint)
{
    tint_ = tint;
    update();
}

void TextButton::setSymbol(const QString &symbol)
{
    symbol_ = symbol;
    // A symbol widens the size hint, so the layout has to ask for it again before the repaint.
    updateGeometry();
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

int TextButton::symbolSide() const
{
    return symbol_.isEmpty() ? 0 : fontMetrics().height();
}

QSize TextButton::sizeHint() const
{
    // With a font height of 17, a regular button with a 60-pixel label and a symbol is 60 + (17 +
    // 6) + 2 * 14 = 111 wide and 17 + 12 = 29 high.
    const int symbol = symbol_.isEmpty() ? 0 : symbolSide() + kSymbolGap;
    return {fontMetrics().horizontalAdvance(text()) + symbol + 2 * horizontalPadding(), buttonHeight()};
}

QSize TextButton::minimumSizeHint() const
{
    return sizeHint();
}

void TextButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side keeps the antialiased edge inside the widget.
    const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const qreal radius = metrics::kCornerRadius;
    const QPalette &colours = palette();
    QColor fill;
    QColor ink;
    // The label stays readable: a fill darkens under the white label, a
    // tint's label darkens (or lightens) on its wash.
    if (look_ == Look::prominent) {
        ink = Qt::white;
        fill = fillUnder(tint_ ? tintColor(*tint_, colours) : colours.color(QPalette::Highlight), ink);
    } else {
        ink = look_ == Look::tinted ? tintColor(tint_.value_or(Tint::blue), colours)
                                    : colours.color(QPalette::WindowText);
        fill = ink;
        fill.setAlphaF(look_ == Look::bordered ? 0.09 : isDarkPalette(colours) ? 0.22 : 0.13);
        // The wash is translucent, so the ink is matched to the colour seen once the wash lies
        // over the window colour.
        ink = readableOn(ink, over(fill, colours.color(QPalette::Window)));
    }
    // Disabled wins over pressed, and pressed over hovered; a disabled button drops its tint for a
    // faint neutral fill.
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

    // The symbol and the label, centred together.
    const int textWidth = fontMetrics().horizontalAdvance(text());
    const int side = symbolSide();
    const int content = textWidth + (side ? side + kSymbolGap : 0);
    // In a width of 120, a 60-pixel label with a 17-pixel symbol makes 83 of content: the symbol
    // starts at 18 and the label at 41.
    int x = (width() - content) / 2;
    if (side) {
        symbols::paint(painter, symbol_, QRect(x, (height() - side) / 2, side, side), ink);
        x += side + kSymbolGap;
    }
    painter.setPen(ink);
    painter.drawText(QRect(x, 0, textWidth + 1, height()), int(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine),
                     text());
    if (look_ == Look::prominent)
        paintFocusRing(painter, QRectF(rect()).adjusted(2, 2, -2, -2), radius - 2, ink); // on its own fill
    else
        paintFocusRing(painter, QRectF(rect()), radius);
}

} // namespace pellow::ui
