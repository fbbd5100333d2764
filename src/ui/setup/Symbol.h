#pragma once

#include "SetupStyle.h"

#include <QPixmap>
#include <QWidget>

namespace pellow {

// A Pellow symbol (ui/icons/SymbolFiles.h) drawn in one colour, size × size
// logical pixels at the ratio. Cached; a null pixmap for an unknown name.
QPixmap symbolPixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio);

// A symbol centred in a slot of fixed width, coloured by a tint of the
// current palette at every paint.
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(const QString &name, int symbolSize, int slotWidth, Tint tint, QWidget *parent = nullptr);

    void setSymbol(const QString &name, Tint tint);
    QString symbol() const { return name_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString name_;
    int symbolSize_;
    int slotWidth_;
    Tint tint_;
};

} // namespace pellow
