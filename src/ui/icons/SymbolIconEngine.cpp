/*
 * Paints a symbol for QIcon, choosing the ink at the time of drawing. The pixmap methods lead to
 * scaledPixmap, which calls paint on a transparent pixmap; paint picks the ink by mode and hands
 * over to paintInk, which also serves callers without an icon. The drawing itself comes from
 * VectorSymbol.
 */
#include "ui/icons/SymbolIconEngine.h"

#include "ui/icons/VectorSymbol.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

namespace pellow::ui {

SymbolIconEngine::SymbolIconEngine(QString resourcePath, Tint tint)
    : resourcePath_(std::move(resourcePath)), tint_(tint)
{
}

SymbolIconEngine::SymbolIconEngine(QString resourcePath, QColor ink, QString themeName)
    : resourcePath_(std::move(resourcePath)), ink_(std::move(ink)), themeName_(std::move(themeName))
{
}

SymbolIconEngine::SymbolIconEngine(QString resourcePath) : resourcePath_(std::move(resourcePath)), ownColours_(true) {}

// The disabled colour wins even over a fixed ink. The palette is read on each call, so a changed
// one shows at the next paint.
QColor SymbolIconEngine::inkFor(QIcon::Mode mode) const
{
    const QPalette palette = QGuiApplication::palette();
    if (mode == QIcon::Disabled)
        return palette.color(QPalette::Disabled, QPalette::WindowText);
    return ink_.isValid() ? ink_ : tintColor(tint_, palette);
}

void SymbolIconEngine::paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State)
{
    paintInk(painter, resourcePath_, rect, inkFor(mode));
}

void SymbolIconEngine::paintInk(QPainter *painter, const QString &resourcePath, const QRect &rect, const QColor &ink)
{
    // Square symbols, centred in a rectangle of any shape on whole pixels.
    const int side = qMin(rect.width(), rect.height());
    QRect square(0, 0, side, side);
    square.moveCenter(rect.center());
    VectorSymbol::fromFile(resourcePath).paint(*painter, square, ink);
}

QPixmap SymbolIconEngine::pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state)
{
    return scaledPixmap(size, mode, state, 1.0);
}

QPixmap SymbolIconEngine::scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale)
{
    // Size in device pixels: 16 by 16 at a scale of 2 makes 32 by 32.
    QPixmap pixmap(size * scale);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        paint(&painter, QRect(QPoint(0, 0), pixmap.size()), mode, state);
    }
    // Set after painting, because paint was given the rectangle in device pixels; a ratio set
    // earlier would scale the drawing a second time.
    pixmap.setDevicePixelRatio(scale);
    return pixmap;
}

QList<QSize> SymbolIconEngine::availableSizes(QIcon::Mode, QIcon::State)
{
    // The sizes a tray host is sent; any other is drawn on request. A window
    // asks a drawing without sizes for the ones it likes.
    if (ownColours_)
        return {};
    return {QSize(16, 16), QSize(22, 22), QSize(24, 24), QSize(32, 32)};
}

QIconEngine *SymbolIconEngine::clone() const
{
    // The constructor takes just the path and the tint, so the other fields are copied by hand. A
    // new field needs a line here, or copied icons lose it.
    auto *copy = new SymbolIconEngine(resourcePath_, tint_);
    copy->ink_ = ink_;
    copy->themeName_ = themeName_;
    copy->ownColours_ = ownColours_;
    return copy;
}

QString SymbolIconEngine::key() const
{
    return QStringLiteral("PellowSymbol");
}

QString SymbolIconEngine::iconName()
{
    return themeName_;
}

} // namespace pellow::ui
