/*
 * Draws named SVG symbols in a single colour and shows them in a small fixed-size widget.
 * symbolPixmap() renders a symbol once and then serves it from Qt's pixmap cache, and SymbolLabel
 * calls it at each paint, so it picks up the current palette and screen scale.
 */
#include "Symbol.h"

#include "ui/icons/SymbolFiles.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

namespace pellow {

QPixmap symbolPixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    // Size is in logical pixels: 16 at a ratio of 1.5 renders 24 real ones.
    const int pixels = qRound(size * devicePixelRatio);
    const QString key = QStringLiteral("pellow-symbol:%1:%2:%3").arg(name).arg(pixels).arg(color.rgba(), 0, 16);
    QPixmap pixmap;
    if (QPixmapCache::find(key, &pixmap))
        return pixmap;
    QSvgRenderer renderer(ui::symbolFile(name));
    // A failed load returns a null pixmap that is not cached, so the next call tries the file
    // again.
    if (!renderer.isValid())
        return {};
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, and the recolouring below relies on the alpha around
    // the shape being zero.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    // The drawing is the shape; the colour is the palette's.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    QPixmapCache::insert(key, pixmap);
    return pixmap;
}

SymbolLabel::SymbolLabel(const QString &name, int symbolSize, int slotWidth, Tint tint, QWidget *parent)
    : QWidget(parent), name_(name), symbolSize_(symbolSize), slotWidth_(slotWidth), tint_(tint)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(sizeHint());
}

void SymbolLabel::setSymbol(const QString &name, Tint tint)
{
    if (name == name_ && tint == tint_)
        return;
    name_ = name;
    tint_ = tint;
    // The size does not depend on name or tint, so a repaint is enough.
    update();
}

QSize SymbolLabel::sizeHint() const
{
    return {slotWidth_, symbolSize_};
}

void SymbolLabel::paintEvent(QPaintEvent *)
{
    const QPixmap pixmap = symbolPixmap(name_, symbolSize_, tintColor(tint_, palette()), devicePixelRatioF());
    QPainter painter(this);
    // Centres the symbol in its slot: 16 wide in a slot of 24 starts at 4.
    painter.drawPixmap((width() - symbolSize_) / 2, (height() - symbolSize_) / 2, pixmap);
}

} // namespace pellow
