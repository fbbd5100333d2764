#pragma once

#include "ui/style/Tint.h"

#include <QIconEngine>
#include <QString>

namespace pellow::ui {

// Draws one of Pellow's SVG symbols at any size, its "currentColor" ink
// replaced by a tint of the application palette as it is when drawn. The one
// place that recolours a symbol.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString resourcePath, Tint tint);

    // The symbol in one colour, as a square centred in the rectangle.
    static void paintInk(QPainter *painter, const QString &resourcePath, const QRect &rect, const QColor &ink);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;

private:
    QColor inkFor(QIcon::Mode mode) const;

    QString resourcePath_;
    Tint tint_;
};

} // namespace pellow::ui
