#include "SymbolButton.h"

#include "Symbol.h"

#include <QPainter>

namespace pellow {

namespace {
constexpr int kSymbolSize = 16;
constexpr int kSide = 26;
} // namespace

SymbolButton::SymbolButton(const QString &symbol, const QString &accessibleName, QWidget *parent)
    : Pressable(parent), symbol_(symbol)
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
    const QPixmap pixmap =
        symbolPixmap(symbol_, kSymbolSize, palette().color(QPalette::WindowText), devicePixelRatioF());
    painter.drawPixmap((width() - kSymbolSize) / 2, (height() - kSymbolSize) / 2, pixmap);
    paintFocusRing(painter, QRectF(rect()), 6);
}

} // namespace pellow
