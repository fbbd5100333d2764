/*
 * Turns the text of an SVG path into a QPainterPath. parsePathData takes commands and arguments
 * from an SvgNumbers reader, one command or one repeated argument set per pass of its loop.
 * Between passes it keeps the current point, the subpath's start and the last control point,
 * because relative and smooth commands build on them. Arcs go through appendArc to become cubic
 * curves. The first malformed argument or unknown command ends the parse without a path.
 */
#include "ui/icons/PathData.h"

#include "ui/icons/SvgNumbers.h"

#include <QtMath>

#include <cmath>

namespace pellow::ui {

namespace {

// The arc as SVG draws it: its centre found from the two ends, the radii and
// the flags, then drawn as cubic curves of at most a quarter turn each.
void appendArc(QPainterPath &path, QPointF from, double rx, double ry, double rotation, bool largeArc, bool sweep,
               QPointF to)
{
    // Equal ends give no chord to find a centre from: spread below would be zero, and k is divided
    // by it. Nothing is drawn.
    if (from == to)
        return;
    rx = std::abs(rx);
    ry = std::abs(ry);
    if (rx == 0 || ry == 0) {
        path.lineTo(to);
        return;
    }
    const double cosPhi = std::cos(qDegreesToRadians(rotation));
    const double sinPhi = std::sin(qDegreesToRadians(rotation));
    // The start seen from the middle of the chord, in the ellipse's own axes.
    const double halfX = (from.x() - to.x()) / 2;
    const double halfY = (from.y() - to.y()) / 2;
    const double x1 = cosPhi * halfX + sinPhi * halfY;
    const double y1 = -sinPhi * halfX + cosPhi * halfY;
    // Radii too short for the chord grow in proportion until the ellipse spans it.
    const double reach = (x1 * x1) / (rx * rx) + (y1 * y1) / (ry * ry);
    // From (0,0) to (10,0) with radii of 1, x1 is -5 and reach is 25, so both radii become 5 and
    // the centre falls on the middle of the chord.
    if (reach > 1) {
        rx *= std::sqrt(reach);
        ry *= std::sqrt(reach);
    }
    const double rx2 = rx * rx;
    const double ry2 = ry * ry;
    const double spread = rx2 * y1 * y1 + ry2 * x1 * x1;
    // When the ellipse barely spans the chord, rounding can take the difference just below zero;
    // the clamp keeps the root from giving NaN. Two centres are possible, and the sign of k picks
    // the one the flags ask for.
    double k = std::sqrt(std::max(0.0, (rx2 * ry2 - spread) / spread));
    if (largeArc == sweep)
        k = -k;
    const double centreX1 = k * rx * y1 / ry;
    const double centreY1 = -k * ry * x1 / rx;
    const double cx = cosPhi * centreX1 - sinPhi * centreY1 + (from.x() + to.x()) / 2;
    const double cy = sinPhi * centreX1 + cosPhi * centreY1 + (from.y() + to.y()) / 2;

    const double start = std::atan2((y1 - centreY1) / ry, (x1 - centreX1) / rx);
    const double end = std::atan2((-y1 - centreY1) / ry, (-x1 - centreX1) / rx);
    // atan2 gives angles within half a turn of zero, so the difference may run the wrong way
    // round. From 170 to -170 degrees it is -340; with sweep set it becomes 20.
    double turn = end - start;
    if (sweep && turn < 0)
        turn += 2 * M_PI;
    else if (!sweep && turn > 0)
        turn -= 2 * M_PI;

    const auto at = [&](double angle) {
        const double x = rx * std::cos(angle);
        const double y = ry * std::sin(angle);
        return QPointF(cx + cosPhi * x - sinPhi * y, cy + sinPhi * x + cosPhi * y);
    };
    const auto tangent = [&](double angle) {
        const double x = -rx * std::sin(angle);
        const double y = ry * std::cos(angle);
        return QPointF(cosPhi * x - sinPhi * y, sinPhi * x + cosPhi * y);
    };
    // A quarter turn a curve, with some slack: a half turn that rounding
    // makes a hair longer still takes two, drawn as a circle's are.
    const int segments = std::max(1, int(std::ceil(std::abs(turn) / (M_PI / 2 + 1e-3))));
    // The step keeps the sign of turn, so handle turns negative with it and the control points lie
    // along the drawing direction either way.
    const double step = turn / segments;
    // The handle length that makes a cubic meet the arc at its middle.
    const double handle = 4.0 / 3.0 * std::tan(step / 4);
    for (int i = 0; i < segments; ++i) {
        const double a0 = start + i * step;
        const double a1 = a0 + step;
        // The last curve ends on the given point itself, not a computed one, so that rounding
        // leaves no gap before what follows.
        const QPointF end = i + 1 == segments ? to : at(a1);
        path.cubicTo(at(a0) + handle * tangent(a0), at(a1) - handle * tangent(a1), end);
    }
}

} // namespace

std::optional<QPainterPath> parsePathData(QStringView data, QString *error)
{
    const auto fail = [error](const QString &why) -> std::optional<QPainterPath> {
        if (error)
            *error = why;
        return std::nullopt;
    };
    SvgNumbers in(data);
    QPainterPath path;
    QPointF current;
    QPointF subpathStart;
    QPointF lastControl;
    // What the last command drew: S and T mirror lastControl only after a curve of their own kind.
    enum class Curve { none, cubic, quadratic } previous = Curve::none;
    QChar command;
    bool closed = false;
    double v[7];
    // The next arguments, by kind: n a number, f an arc flag.
    const auto read = [&](const char *kinds) {
        for (int i = 0; kinds[i]; ++i) {
            std::optional<double> value;
            if (kinds[i] == 'f') {
                if (const std::optional<bool> flag = in.flag())
                    value = *flag ? 1.0 : 0.0;
            } else {
                value = in.number();
            }
            if (!value)
                return false;
            v[i] = *value;
        }
        return true;
    };

    while (!in.atEnd()) {
        // A letter starts a new command; anything else repeats the last one. In "M0 0 10 0" the
        // second pair finds command M and is drawn as a line to (10,0).
        const QChar next = in.peek();
        if (next.isLetter()) {
            command = next;
            in.skip();
            if (path.elementCount() == 0 && command.toUpper() != QLatin1Char('M'))
                return fail(QStringLiteral("path data must begin with a move, not '%1'").arg(command));
        } else if (command.isNull()) {
            return fail(QStringLiteral("path data must begin with a command"));
        } else if (command.toUpper() == QLatin1Char('Z')) {
            return fail(QStringLiteral("numbers follow a close without a command"));
        } else if (command == QLatin1Char('M')) {
            command = QLatin1Char('L');
        } else if (command == QLatin1Char('m')) {
            command = QLatin1Char('l');
        }
        const QChar kind = command.toUpper();
        // Fixed before current moves, so every point of a relative curve counts from where the
        // command began.
        const QPointF base = command.isLower() ? current : QPointF();
        const auto point = [&base](double x, double y) { return base + QPointF(x, y); };
        if (kind != QLatin1Char('M') && kind != QLatin1Char('Z') && closed) {
            // After a close, the next subpath starts where the closed one did.
            path.moveTo(subpathStart);
            closed = false;
        }
        Curve drawn = Curve::none;
        bool ok = true;
        switch (kind.unicode()) {
        case 'M':
            if ((ok = read("nn"))) {
                current = subpathStart = point(v[0], v[1]);
                path.moveTo(current);
                closed = false;
            }
            break;
        case 'L':
            if ((ok = read("nn"))) {
                current = point(v[0], v[1]);
                path.lineTo(current);
            }
            break;
        case 'H':
            if ((ok = read("n"))) {
                current.setX(base.x() + v[0]);
                path.lineTo(current);
            }
            break;
        case 'V':
            if ((ok = read("n"))) {
                current.setY(base.y() + v[0]);
                path.lineTo(current);
            }
            break;
        case 'C':
        case 'S': {
            const bool smooth = kind == QLatin1Char('S');
            if ((ok = read(smooth ? "nnnn" : "nnnnnn"))) {
                const double *rest = smooth ? v : v + 2;
                // The last control point mirrored about the current point: (8,6) about (10,10)
                // gives (12,14), which keeps the join smooth.
                const QPointF first = !smooth                    ? point(v[0], v[1])
                                      : previous == Curve::cubic ? 2 * current - lastControl
                                                                 : current;
                lastControl = point(rest[0], rest[1]);
                current = point(rest[2], rest[3]);
                path.cubicTo(first, lastControl, current);
                drawn = Curve::cubic;
            }
            break;
        }
        case 'Q':
        case 'T': {
            const bool smooth = kind == QLatin1Char('T');
            if ((ok = read(smooth ? "nn" : "nnnn"))) {
                const double *rest = smooth ? v : v + 2;
                lastControl = !smooth                        ? point(v[0], v[1])
                              : previous == Curve::quadratic ? 2 * current - lastControl
                                                             : current;
                current = point(rest[0], rest[1]);
                path.quadTo(lastControl, current);
                drawn = Curve::quadratic;
            }
            break;
        }
        case 'A':
            // Flags are read apart from numbers since they may touch: "01" is two flags here, but
            // would be one number.
            if ((ok = read("nnnffnn"))) {
                const QPointF to = point(v[5], v[6]);
                appendArc(path, current, v[0], v[1], v[2], v[3] != 0, v[4] != 0, to);
                current = to;
            }
            break;
        case 'Z':
            path.closeSubpath();
            // Relative commands after a close count from the subpath's start: after "M5 5h10v10z",
            // "l1 1" ends at (6,6).
            current = subpathStart;
            closed = true;
            break;
        default:
            return fail(QStringLiteral("unknown path command '%1'").arg(command));
        }
        if (!ok)
            return fail(QStringLiteral("a number after '%1' is missing or malformed").arg(command));
        // Lines, moves and arcs reset it, so a smooth curve after them has its first control on
        // the current point.
        previous = drawn;
    }
    // Empty data ends here too, with an empty outline rather than a fault.
    return path;
}

} // namespace pellow::ui
