#pragma once

#include <QBrush>
#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPainterPath>
#include <QRectF>
#include <QString>

class QPainter;

namespace pellow::ui {

// One of Pellow's own SVG drawings, read into painter paths. It draws the
// little of SVG that they use: <path>, <circle> and <rect> filled and
// stroked in colours, "currentColor" or a <linearGradient> from <defs>.
// Anything else makes the whole drawing empty, so that a drawing nobody
// checked never shows half right.
class VectorSymbol {
public:
    // The drawing in a file, read on first use and kept for the next (main
    // thread only). One that cannot be drawn is logged once, naming the file,
    // and is kept empty.
    static VectorSymbol fromFile(const QString &path);

    // An empty drawing when the text is outside what it draws; error then says why.
    static VectorSymbol parse(const QByteArray &svg, QString *error);

    bool isEmpty() const { return shapes_.isEmpty(); }

    // The view box scaled into the rectangle, its shape kept and centred;
    // "currentColor" paints in ink.
    void paint(QPainter &painter, const QRectF &rect, const QColor &ink) const;

private:
    friend class VectorSymbolReader;

    // What fills or strokes a shape.
    struct Paint {
        enum class Kind { none, brush, ink } kind = Kind::none;
        QBrush brush;
        QString gradient; // the id of a gradient, until the document is read
    };
    struct Shape {
        QPainterPath outline;
        Paint fill;
        Paint stroke;
        double strokeWidth = 1;
        Qt::PenCapStyle cap = Qt::FlatCap;
        Qt::PenJoinStyle join = Qt::SvgMiterJoin;
    };

    QRectF viewBox_;
    QList<Shape> shapes_;
};

} // namespace pellow::ui
