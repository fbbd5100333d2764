/*
 * Reads a small, strict part of SVG into outlines with paints, and draws them in any rectangle.
 * VectorSymbolReader walks the XML once, collecting shapes in document order and gradients by id,
 * and joins the two at the end, so a shape may name a gradient defined after it. Its steps return
 * false once fail has noted the reason, and read then gives an empty symbol. fromFile keeps each
 * outcome by path, and paint fits the view box into the rectangle and puts the caller's ink where
 * the drawing says currentColor.
 */
#include "ui/icons/VectorSymbol.h"

#include "core/Log.h"
#include "ui/icons/PathData.h"
#include "ui/icons/SvgNumbers.h"

#include <QFile>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QXmlStreamReader>

#include <algorithm>

namespace pellow::ui {

namespace {

const QLatin1StringView kSvgNamespace("http://www.w3.org/2000/svg");

struct Gradient {
    // In the filled shape's bounding box, 0 to 1.
    QPointF start{0, 0};
    // Without coordinates, a gradient runs from the left edge to the right.
    QPointF end{1, 0};
    QGradientStops stops;
};

// Checks the form before asking QColor, which knows more notations than are wanted here:
// "#80ff0000", with its alpha, has nine characters and is refused. A word that names no colour
// passes the check but comes out of QColor invalid.
std::optional<QColor> parseColour(QStringView text)
{
    const auto isHex = [](QChar c) { return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'); };
    const auto isName = [](QChar c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); };
    const bool hex = text.startsWith(u'#') && (text.size() == 4 || text.size() == 7) &&
                     std::all_of(text.begin() + 1, text.end(), isHex);
    const bool name = !text.isEmpty() && std::all_of(text.begin(), text.end(), isName);
    if (!hex && !name)
        return std::nullopt;
    const QColor colour = QColor::fromString(text);
    return colour.isValid() ? std::optional(colour) : std::nullopt;
}

// A gradient's coordinate or a stop's offset: a number, or a percentage.
std::optional<double> parseFraction(QStringView text)
{
    // "25%" gives 0.25, and so does "0.25". The range is not limited here; a stop's offset is
    // clamped by its reader.
    text = text.trimmed();
    if (text.endsWith(u'%')) {
        const std::optional<double> percent = svgNumber(text.chopped(1));
        return percent ? std::optional(*percent / 100) : std::nullopt;
    }
    return svgNumber(text);
}

} // namespace

// Reads the document in one pass; the first fault ends it.
class VectorSymbolReader {
public:
    explicit VectorSymbolReader(const QByteArray &svg) : xml_(svg) {}

    VectorSymbol read(QString *error)
    {
        // Gradients are resolved after the whole document, when every id is known.
        if (readDocument() && resolveGradients())
            return symbol_;
        if (error)
            *error = error_;
        return {};
    }

private:
    // The line number makes the message never empty, and fromFile tells failure from success by
    // that. Returning false lets callers write "return fail(...)".
    bool fail(const QString &why)
    {
        error_ = QStringLiteral("line %1: %2").arg(xml_.lineNumber()).arg(why);
        return false;
    }

    // Whether the XML read so far holds together.
    bool wellFormed() { return !xml_.hasError() || fail(xml_.errorString()); }

    // The current element, if it is one of SVG's by that name.
    bool isElement(QLatin1StringView name) const
    {
        return xml_.name() == name && (xml_.namespaceUri().isEmpty() || xml_.namespaceUri() == kSvgNamespace);
    }

    // An attribute that is not understood ends the reading, rather than giving a drawing that
    // differs from its source without notice.
    bool unknownAttribute(const QXmlStreamAttribute &attribute)
    {
        return fail(QStringLiteral("<%1> has an attribute outside what is drawn: %2")
                        .arg(xml_.name(), attribute.qualifiedName()));
    }

    bool number(const QXmlStreamAttribute &attribute, double &value)
    {
        const std::optional<double> read = svgNumber(attribute.value());
        if (!read)
            return fail(QStringLiteral("%1 is not a number: \"%2\"").arg(attribute.qualifiedName(), attribute.value()));
        value = *read;
        return true;
    }

    // Nothing inside the current element but text or comments.
    bool leaf()
    {
        // Reads on to the end tag of the current element, where the parent's loop expects the
        // reader to be. The attributes must be taken before this call, since they belong to the
        // start tag. The loop also stops at an XML error, hence the check after it.
        if (xml_.readNextStartElement())
            return fail(QStringLiteral("an element inside a shape or a stop: <%1>").arg(xml_.name()));
        return wellFormed();
    }

    bool readDocument()
    {
        // False either way: if the XML itself is broken, wellFormed has already noted that error,
        // and the && keeps the second message from replacing it.
        if (!xml_.readNextStartElement() || !isElement(QLatin1StringView("svg")))
            return wellFormed() && fail(QStringLiteral("the document is not an <svg>"));
        bool hasViewBox = false;
        // An xmlns declaration does not turn up here, since QXmlStreamReader reports those apart
        // from the attributes.
        for (const QXmlStreamAttribute &attribute : xml_.attributes()) {
            const QStringView name = attribute.qualifiedName();
            if (name == u"viewBox") {
                SvgNumbers numbers(attribute.value());
                double box[4];
                for (double &value : box) {
                    const std::optional<double> read = numbers.number();
                    if (!read)
                        return fail(QStringLiteral("a malformed viewBox"));
                    value = *read;
                }
                // Exactly four numbers, with a width and height above zero because paint divides
                // by both.
                if (!numbers.atEnd() || box[2] <= 0 || box[3] <= 0)
                    return fail(QStringLiteral("a malformed viewBox"));
                symbol_.viewBox_ = QRectF(box[0], box[1], box[2], box[3]);
                hasViewBox = true;
            } else if (name == u"width" || name == u"height") {
                // Its size on its own; drawn here at the size asked for.
                double ignored;
                // The value is dropped but must still be a plain number: "24px" ends the reading.
                if (!number(attribute, ignored))
                    return false;
            } else {
                return unknownAttribute(attribute);
            }
        }
        if (!hasViewBox)
            return fail(QStringLiteral("the <svg> has no viewBox"));
        // Each handler must leave the reader on the end tag of its element, or this loop would
        // take a nested element for a sibling. A <g> is no shape and so fails in readShape.
        while (xml_.readNextStartElement()) {
            if (isElement(QLatin1StringView("defs"))) {
                if (!readDefs())
                    return false;
            } else if (!readShape()) {
                return false;
            }
        }
        // Reads past the closing </svg>, so that broken XML after it counts as a fault too. atEnd
        // is also true after an error, so the loop ends then.
        while (!xml_.atEnd())
            xml_.readNext();
        return wellFormed();
    }

    bool readDefs()
    {
        if (!xml_.attributes().isEmpty())
            return unknownAttribute(xml_.attributes().first());
        while (xml_.readNextStartElement()) {
            if (!isElement(QLatin1StringView("linearGradient")))
                return fail(QStringLiteral("an element in <defs> outside what is drawn: <%1>").arg(xml_.name()));
            if (!readGradient())
                return false;
        }
        return wellFormed();
    }

    bool readGradient()
    {
        Gradient gradient;
        QString id;
        for (const QXmlStreamAttribute &attribute : xml_.attributes()) {
            const QStringView name = attribute.qualifiedName();
            // Where the value of this attribute goes, or null if it is no coordinate.
            double *coordinate = name == u"x1"   ? &gradient.start.rx()
                                 : name == u"y1" ? &gradient.start.ry()
                                 : name == u"x2" ? &gradient.end.rx()
                                 : name == u"y2" ? &gradient.end.ry()
                                                 : nullptr;
            if (name == u"id") {
                id = attribute.value().toString();
            } else if (!coordinate) {
                return unknownAttribute(attribute);
            } else if (const std::optional<double> value = parseFraction(attribute.value())) {
                *coordinate = *value;
            } else {
                return fail(QStringLiteral("%1 is not a number: \"%2\"").arg(name, attribute.value()));
            }
        }
        while (xml_.readNextStartElement()) {
            if (!isElement(QLatin1StringView("stop")))
                return fail(QStringLiteral("an element in a gradient outside what is drawn: <%1>").arg(xml_.name()));
            // A stop that says nothing sits at 0 and is black.
            double offset = 0;
            QColor colour(Qt::black);
            for (const QXmlStreamAttribute &attribute : xml_.attributes()) {
                const QStringView name = attribute.qualifiedName();
                if (name == u"offset") {
                    const std::optional<double> value = parseFraction(attribute.value());
                    if (!value)
                        return fail(QStringLiteral("offset is not a number: \"%1\"").arg(attribute.value()));
                    offset = std::clamp(*value, 0.0, 1.0);
                } else if (name == u"stop-color") {
                    const std::optional<QColor> value = parseColour(attribute.value().trimmed());
                    if (!value)
                        return fail(QStringLiteral("stop-color is not a colour: \"%1\"").arg(attribute.value()));
                    colour = *value;
                } else {
                    return unknownAttribute(attribute);
                }
            }
            // Each stop at least as far as the one before it.
            if (!gradient.stops.isEmpty())
                offset = std::max(offset, gradient.stops.last().first);
            // Offsets never fall from one stop to the next: 0.5 followed by 0.2 is kept as 0.5 and
            // 0.5.
            gradient.stops.append({offset, colour});
            if (!leaf())
                return false;
        }
        if (id.isEmpty())
            return fail(QStringLiteral("a gradient without an id"));
        // If two gradients share an id, the later one replaces the earlier.
        gradients_.insert(id, gradient);
        return wellFormed();
    }

    bool readPaint(const QXmlStreamAttribute &attribute, VectorSymbol::Paint &paint)
    {
        const QStringView value = attribute.value().trimmed();
        // Clears what was there before, such as the black that readShape sets as the default fill.
        paint = {};
        if (value == u"none") {
            paint.kind = VectorSymbol::Paint::Kind::none;
        } else if (value == u"currentColor") {
            paint.kind = VectorSymbol::Paint::Kind::ink;
        } else if (value.startsWith(u"url(#") && value.endsWith(u')')) {
            paint.kind = VectorSymbol::Paint::Kind::brush;
            // Cuts off "url(#" in front and ")" at the end: "url(#a)" has 7 characters, so 1 is
            // taken from position 5. The brush stays unset until resolveGradients looks up the id.
            paint.gradient = value.sliced(5, value.size() - 6).toString();
        } else if (const std::optional<QColor> colour = parseColour(value)) {
            paint.kind = VectorSymbol::Paint::Kind::brush;
            paint.brush = QBrush(*colour);
        } else {
            return fail(QStringLiteral("%1 is not a paint: \"%2\"").arg(attribute.qualifiedName(), value));
        }
        return true;
    }

    // One keyword of a few, by name.
    template <typename T>
    bool keyword(const QXmlStreamAttribute &attribute, std::initializer_list<std::pair<const char16_t *, T>> choices,
                 T &value)
    {
        for (const auto &[word, choice] : choices) {
            // The match is exact, case included, and value keeps its default when no word fits.
            if (attribute.value().trimmed() == QStringView(word)) {
                value = choice;
                return true;
            }
        }
        return fail(QStringLiteral("%1 is not known: \"%2\"").arg(attribute.qualifiedName(), attribute.value()));
    }

    // The attributes every shape takes: how it is filled and stroked.
    bool readStyle(const QXmlStreamAttribute &attribute, VectorSymbol::Shape &shape, Qt::FillRule &fillRule,
                   bool &handled)
    {
        const QStringView name = attribute.qualifiedName();
        // Two answers in one: the return value says whether reading may go on, and handled whether
        // the attribute was one of style. True with handled false sends the caller on to the
        // geometry.
        handled = true;
        if (name == u"fill")
            return readPaint(attribute, shape.fill);
        if (name == u"stroke")
            return readPaint(attribute, shape.stroke);
        if (name == u"stroke-width") {
            if (!number(attribute, shape.strokeWidth))
                return false;
            return shape.strokeWidth >= 0 || fail(QStringLiteral("a negative stroke-width"));
        }
        if (name == u"stroke-linecap")
            return keyword<Qt::PenCapStyle>(
                attribute, {{u"butt", Qt::FlatCap}, {u"round", Qt::RoundCap}, {u"square", Qt::SquareCap}}, shape.cap);
        // Qt::SvgMiterJoin turns a corner past the miter limit into a bevel, as SVG does, where
        // Qt::MiterJoin would cut the point off at the limit.
        if (name == u"stroke-linejoin")
            return keyword<Qt::PenJoinStyle>(
                attribute, {{u"miter", Qt::SvgMiterJoin}, {u"round", Qt::RoundJoin}, {u"bevel", Qt::BevelJoin}},
                shape.join);
        if (name == u"fill-rule")
            return keyword<Qt::FillRule>(attribute, {{u"nonzero", Qt::WindingFill}, {u"evenodd", Qt::OddEvenFill}},
                                         fillRule);
        handled = false;
        return true;
    }

    bool readShape()
    {
        const bool isPath = isElement(QLatin1StringView("path"));
        const bool isCircle = isElement(QLatin1StringView("circle"));
        const bool isRect = isElement(QLatin1StringView("rect"));
        if (!isPath && !isCircle && !isRect)
            return fail(QStringLiteral("an element outside what is drawn: <%1>").arg(xml_.name()));
        VectorSymbol::Shape shape;
        // SVG fills a shape in black unless told otherwise, so a drawing to be recoloured has to
        // name currentColor.
        shape.fill = {VectorSymbol::Paint::Kind::brush, QBrush(Qt::black), {}};
        Qt::FillRule fillRule = Qt::WindingFill;
        // x, y, width, height, rx for a rectangle; cx, cy, r for a circle.
        double x = 0, y = 0, width = 0, height = 0, rx = 0;
        for (const QXmlStreamAttribute &attribute : xml_.attributes()) {
            bool handled = false;
            if (!readStyle(attribute, shape, fillRule, handled))
                return false;
            if (handled)
                continue;
            const QStringView name = attribute.qualifiedName();
            double *geometry = nullptr;
            // A circle borrows the rectangle's variables: x and y hold its centre and rx its
            // radius. A name that belongs to another kind of shape leaves geometry null and is
            // refused.
            if (isCircle)
                geometry = name == u"cx" ? &x : name == u"cy" ? &y : name == u"r" ? &rx : nullptr;
            else if (isRect)
                geometry = name == u"x"        ? &x
                           : name == u"y"      ? &y
                           : name == u"width"  ? &width
                           : name == u"height" ? &height
                           : name == u"rx"     ? &rx
                                               : nullptr;
            if (isPath && name == u"d") {
                QString why;
                std::optional<QPainterPath> outline = parsePathData(attribute.value(), &why);
                if (!outline)
                    return fail(why);
                shape.outline = *outline;
            } else if (!geometry) {
                return unknownAttribute(attribute);
            } else if (!number(attribute, *geometry)) {
                return false;
            }
        }
        // Negative sizes are faults, whereas a size of zero or one left out gives an empty
        // outline, which is dropped below without an error.
        if (width < 0 || height < 0 || rx < 0)
            return fail(QStringLiteral("a negative size on <%1>").arg(xml_.name()));
        if (isCircle && rx > 0)
            shape.outline.addEllipse(QPointF(x, y), rx, rx);
        else if (isRect && width > 0 && height > 0)
            shape.outline.addRoundedRect(QRectF(x, y, width, height), std::min(rx, width / 2),
                                         std::min(rx, height / 2));
        // Set once the outline is complete, because assigning a parsed path above replaces the
        // fill rule along with the elements.
        shape.outline.setFillRule(fillRule);
        if (!leaf())
            return false;
        if (!shape.outline.isEmpty())
            symbol_.shapes_.append(shape);
        return true;
    }

    // A gradient paints in its shape's bounding box; one without stops paints
    // nothing, one stop a plain colour.
    bool resolveGradients()
    {
        for (VectorSymbol::Shape &shape : symbol_.shapes_) {
            // Pointers, so that the paints are changed in place in the symbol.
            for (VectorSymbol::Paint *paint : {&shape.fill, &shape.stroke}) {
                if (paint->gradient.isEmpty())
                    continue;
                const auto found = gradients_.constFind(paint->gradient);
                if (found == gradients_.cend())
                    return fail(QStringLiteral("no gradient #%1").arg(paint->gradient));
                // The box of the bare outline, without the stroke's width, serves fill and stroke
                // alike. A straight horizontal line has no height, so a gradient on it paints
                // nothing.
                const QRectF box = shape.outline.boundingRect();
                if (found->stops.isEmpty() || box.width() <= 0 || box.height() <= 0) {
                    paint->kind = VectorSymbol::Paint::Kind::none;
                } else if (found->stops.size() == 1) {
                    paint->brush = QBrush(found->stops.first().second);
                } else {
                    QLinearGradient gradient(found->start, found->end);
                    gradient.setStops(found->stops);
                    paint->brush = QBrush(gradient);
                    // Stretches the unit square over the box. For a box at (2,4) of 20 by 10, the
                    // gradient's point (0.5,0.5) lands on (12,9).
                    paint->brush.setTransform(QTransform(box.width(), 0, 0, box.height(), box.x(), box.y()));
                }
            }
        }
        return true;
    }

    QXmlStreamReader xml_;
    QString error_;
    VectorSymbol symbol_;
    QHash<QString, Gradient> gradients_;
};

VectorSymbol VectorSymbol::parse(const QByteArray &svg, QString *error)
{
    return VectorSymbolReader(svg).read(error);
}

VectorSymbol VectorSymbol::fromFile(const QString &path)
{
    // A handful of drawings, each read once.
    static QHash<QString, VectorSymbol> read;
    // Returned as a copy, since a later insert may move the table's entries.
    if (const auto found = read.constFind(path); found != read.cend())
        return *found;
    QFile file(path);
    QString error;
    VectorSymbol symbol;
    if (file.open(QIODevice::ReadOnly))
        symbol = parse(file.readAll(), &error);
    else
        error = file.errorString();
    if (!error.isEmpty())
        log::error(log::AppDelegate, "The drawing %{public}s is not drawn: %{public}s", path, error);
    // Failures are kept as well, as an empty symbol: the error is logged once per path, and the
    // file is not tried again during the run.
    read.insert(path, symbol);
    return symbol;
}

void VectorSymbol::paint(QPainter &painter, const QRectF &rect, const QColor &ink) const
{
    // A symbol that failed to load has no shapes and leaves here, before its unset view box is
    // divided by.
    if (shapes_.isEmpty())
        return;
    // The smaller ratio keeps the proportions. A 24 by 24 view box in a 48 by 32 rectangle gets
    // min(2, 1.33), so it is drawn 32 by 32 with 8 free on either side.
    const double scale = std::min(rect.width() / viewBox_.width(), rect.height() / viewBox_.height());
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Painter transforms apply to a point in reverse order: the view box's centre moves to the
    // origin, is scaled there, then moves to the rectangle's centre.
    painter.translate(rect.center());
    painter.scale(scale, scale);
    painter.translate(-viewBox_.center());
    // The ink is put in at drawing time and never stored, so one kept symbol serves every colour.
    const auto brushOf = [&ink](const Paint &paint) {
        return paint.kind == Paint::Kind::ink ? QBrush(ink) : paint.brush;
    };
    // Document order, so later shapes cover earlier ones.
    for (const Shape &shape : shapes_) {
        // Drawn from a copy of its own: Qt keeps the form it converts a path
        // into with the path, which for the kept shapes would last the run.
        QPainterPath outline;
        // addPath brings the elements but not the fill rule. Without this line, holes drawn for
        // the nonzero rule could come out filled or the reverse.
        outline.setFillRule(shape.outline.fillRule());
        outline.addPath(shape.outline);
        if (shape.fill.kind != Paint::Kind::none)
            painter.fillPath(outline, brushOf(shape.fill));
        // Stroked after the fill, so the inner half of the line lies over it. A width of zero must
        // be kept out, because QPen draws that as a line one pixel wide at any scale.
        if (shape.stroke.kind != Paint::Kind::none && shape.strokeWidth > 0) {
            QPen pen(brushOf(shape.stroke), shape.strokeWidth, Qt::SolidLine, shape.cap, shape.join);
            // SVG's default limit; a QPen starts with 2, which would bevel corners that should
            // stay pointed.
            pen.setMiterLimit(4);
            painter.strokePath(outline, pen);
        }
    }
    painter.restore();
}

} // namespace pellow::ui
