/*
 * Paints a fixed-size button in three layers: the press wash at the bottom, the symbol centred on
 * it, and the focus ring last so that nothing covers it.
 */
#include "ui/widgets/SymbolButton.h"

#include "ui/icons/Symbols.h"

#include <QPainter>

namespace pellow::ui {

namespace {
constexpr int kSymbolSize = 16;
constexpr int kSide = 26;
} // namespace

SymbolButton::SymbolButton(const QString &symbol, const QString &accessibleName, Tint tint, QWidget *parent)
    : Pressable(parent), symbol_(symbol), tint_(tint)
{
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SymbolButton::sizeHint() const
{
    return {kSide, kSide};
}

void SymbolButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    paintPressWash(painter, QRectF(rect()), 6);
    // A 16-pixel square centred in the button; at the hinted 26 by 26 it leaves about 5 pixels on
    // each side.
    QRect square(0, 0, kSymbolSize, kSymbolSize);
    square.moveCenter(rect().center());
    symbols::icon(symbol_, tint_)
        .paint(&painter, square, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
    paintFocusRing(painter, QRectF(rect()), 6);
}

} // namespace pellow::ui
