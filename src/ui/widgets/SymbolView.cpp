/*
 * Holds one symbol with its tint and paints them centred in a widget whose size is fixed at
 * construction.
 */
#include "ui/widgets/SymbolView.h"

#include "ui/icons/Symbols.h"

#include <QPainter>

#include <algorithm>

namespace pellow::ui {

SymbolView::SymbolView(int side, int slotWidth, QWidget *parent) : QWidget(parent), side_(side)
{
    // The slot is never narrower than the symbol: side 16 with slot 24 gives 24 by 16, with slot
    // 10 it gives 16 by 16.
    setFixedSize(std::max(side, slotWidth), side);
}

void SymbolView::setSymbol(const QString &symbol, Tint tint)
{
    if (symbol == symbol_ && tint == tint_)
        return;
    symbol_ = symbol;
    tint_ = tint;
    update();
}

void SymbolView::paintEvent(QPaintEvent *)
{
    if (symbol_.isEmpty())
        return;
    QPainter painter(this);
    QRect square(0, 0, side_, side_);
    square.moveCenter(rect().center());
    symbols::icon(symbol_, tint_).paint(&painter, square);
}

} // namespace pellow::ui
