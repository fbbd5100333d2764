#pragma once

#include "ui/setup/SetupStyle.h"

#include <QIconEngine>
#include <QString>

namespace pellow::ui {

// Draws one of Pellow's SVG symbols at any size, its "currentColor" ink
// replaced by a tint of the application palette as it is when drawn.
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString resourcePath, Tint tint);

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
