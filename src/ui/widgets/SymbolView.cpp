#include "ui/controls/SymbolView.h"

#include "ui/icons/Symbols.h"

#include <QPainter>

namespace pellow::ui {

SymbolView::SymbolView(int side, QWidget *parent) : QWidget(parent)
{
    setFixedSize(side, side);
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
    symbols::icon(symbol_, tint_).paint(&painter, rect());
}

} // namespace pellow::ui
