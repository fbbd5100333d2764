#pragma once

#include "ui/style/Tint.h"

#include <QIconEngine>
#include <QString>

namespace pellow::ui {

// Draws one of Pellow's SVG symbols at any size, its "currentColor" ink
// replaced by a tint of the application palette as it is when drawn, or by
// one fixed colour. With a theme name, that is the icon's name() (what a
// tray host looks up in the icon theme). The one place that recolours a symbol.
// Without a tint or an ink, a drawing in its own colours (the application's icon).
class SymbolIconEngine final : public QIconEngine {
public:
    SymbolIconEngine(QString resourcePath, Tint tint);
    SymbolIconEngine(QString resourcePath, QColor ink, QString themeName);
    explicit SymbolIconEngine(QString resourcePath);

    // The symbol in one colour, as a square centred in the rectangle.
    static void paintInk(QPainter *painter, const QString &resourcePath, const QRect &rect, const QColor &ink);

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override;
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override;
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override;
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override;
    QIconEngine *clone() const override;
    QString key() const override;
    QString iconName() override;

private:
    QColor inkFor(QIcon::Mode mode) const;

    QString resourcePath_;
    Tint tint_ = Tint::primary;
    QColor ink_;
    QString themeName_;
    bool ownColours_ = false;
};

} // namespace pellow::ui
