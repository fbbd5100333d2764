/*
 * Draws SVG files with VectorSymbol and with Qt Svg at the same sizes and compares the pictures
 * pixel by pixel. The comparisons meet in expectAlike: a shipped drawing is its own reference,
 * while a handwritten case brings a second, plainer form for Qt Svg to draw. Refused drawings go
 * through fromFile instead and must leave the picture empty and log one error for two loads. The
 * drawings are test parameters, so each one passes or fails under its own name.
 */
#include "ui/icons/VectorSymbol.h"

#include "support/LogCapture.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSvgRenderer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace pellow;
using namespace pellow::ui;
using namespace pellow::test;

namespace {

// Red, green and blue are far apart (42, 127, 212), so swapped channels would show up as a large
// difference.
const QColor kInk(0x2a, 0x7f, 0xd4);

// A square picture of a drawing at a size in points and a device pixel ratio.
QImage picture(int points, qreal ratio, const std::function<void(QPainter &, const QRectF &)> &draw)
{
    // The image is sized in pixels while the painter works in points: 16 points at ratio 2 give 32
    // by 32 pixels, and the rectangle from 0 to 16 still covers all of them.
    QImage image(QSize(points, points) * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    // A new QImage has undefined contents; starting from transparent lets inkedPixels count only
    // what the drawing painted.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    draw(painter, QRectF(0, 0, points, points));
    return image;
}

QImage ours(const QByteArray &svg, int points, qreal ratio)
{
    QString error;
    // A parse error is recorded as a failure but doesn't stop the test, so the comparison that
    // follows still runs.
    const VectorSymbol symbol = VectorSymbol::parse(svg, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return picture(points, ratio, [&](QPainter &painter, const QRectF &rect) { symbol.paint(painter, rect, kInk); });
}

// Qt Svg draws a <rect>'s rounded corners a fraction of a pixel off the
// quarter circles SVG defines; the same outline written as a path it draws as
// ours. The reference draws each rounded rectangle as that path.
QByteArray withRoundedRectsAsPaths(const QByteArray &svg)
{
    // Matches only a rect whose attributes begin with x, y, width, height and rx in this order,
    // with ry optional right after; any other rect is left as it is. The match ends before the
    // remaining attributes, so fill and stroke stay in the tag.
    static const QRegularExpression rounded(QStringLiteral(
        R"s(<rect x="([^"]+)" y="([^"]+)" width="([^"]+)" height="([^"]+)" rx="([^"]+)"(?: ry="([^"]+)")?)s"));
    QString text = QString::fromUtf8(svg);
    QRegularExpressionMatch match;
    // The search starts again from the beginning after each replacement. That ends because each
    // pass turns one matching rect into a path.
    while ((match = rounded.match(text)).hasMatch()) {
        const double x = match.captured(1).toDouble(), y = match.captured(2).toDouble();
        const double w = match.captured(3).toDouble(), h = match.captured(4).toDouble();
        const double given = match.captured(5).toDouble();
        const double rx = std::min(given, w / 2);
        // A missing ry takes the rx as written, before rx was limited, and each radius is then
        // held to half of its own side. A rect of 20 by 12 with rx 9 gets rx 9 and ry 6.
        // hasCaptured tells a missing ry from one given as 0.
        const double ry = std::min(match.hasCaptured(6) ? match.captured(6).toDouble() : given, h / 2);
        // The outline starts after the top left corner and runs clockwise, one line and one
        // quarter arc for each side. For x 2, y 6, width 20, height 12 and radii 9 and 6 it reads
        // M11 6, H13, arc to 22 12, V12, arc to 13 18, H11, arc to 2 12, V12, arc to 11 6. The
        // args fill the markers in ascending order, so their sequence has to follow the numbers.
        const QString data = QStringLiteral(
                                 "M%1 %2H%3A%4 %5 0 0 1 %6 %7V%8A%4 %5 0 0 1 %3 %9H%1A%4 %5 0 0 1 %10 %8V%7"
                                 "A%4 %5 0 0 1 %1 %2Z")
                                 .arg(x + rx)
                                 .arg(y)
                                 .arg(x + w - rx)
                                 .arg(rx)
                                 .arg(ry)
                                 .arg(x + w)
                                 .arg(y + ry)
                                 .arg(y + h - ry)
                                 .arg(y + h)
                                 .arg(x);
        text.replace(match.capturedStart(), match.capturedLength(), QStringLiteral("<path d=\"%1\"").arg(data));
    }
    return text.toUtf8();
}

QImage qtSvgs(QByteArray svg, int points, qreal ratio)
{
    // VectorSymbol receives the ink when it paints; for Qt Svg it is written into the text in
    // place of currentColor. The parameter is taken by value because replace changes it.
    QSvgRenderer renderer(svg.replace("currentColor", kInk.name().toLatin1()));
    EXPECT_TRUE(renderer.isValid());
    return picture(points, ratio, [&](QPainter &painter, const QRectF &rect) { renderer.render(&painter, rect); });
}

// How far two pictures are apart: the largest difference of a channel.
int difference(const QImage &a, const QImage &b)
{
    // Both pictures must have the same size, as two from picture() with equal points and ratio do,
    // since the loops use the bounds of a for both. The channels are premultiplied, so the colour
    // of a nearly transparent edge pixel weighs little, and alpha is compared as well.
    int largest = 0;
    for (int y = 0; y < a.height(); ++y) {
        const auto *rowA = reinterpret_cast<const QRgb *>(a.constScanLine(y));
        const auto *rowB = reinterpret_cast<const QRgb *>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            largest =
                std::max({largest, std::abs(qRed(rowA[x]) - qRed(rowB[x])), std::abs(qGreen(rowA[x]) - qGreen(rowB[x])),
                          std::abs(qBlue(rowA[x]) - qBlue(rowB[x])), std::abs(qAlpha(rowA[x]) - qAlpha(rowB[x]))});
        }
    }
    return largest;
}

int inkedPixels(const QImage &image)
{
    int inked = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            inked += qAlpha(image.pixel(x, y)) > 0;
    return inked;
}

QByteArray readAll(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void expectAlike(const QByteArray &svg, const QByteArray &reference)
{
    for (const qreal ratio : {1.0, 2.0}) {
        for (const int points : {16, 22, 32, 64}) {
            SCOPED_TRACE(testing::Message() << points << " pt at " << ratio << "x");
            const QImage drawn = ours(svg, points, ratio);
            // Two blank pictures would count as alike, so some ink is required first: more than 8
            // pixels at 16 points, more than 32 at 64.
            EXPECT_GT(inkedPixels(drawn), points / 2);
            // Antialiasing may round an edge's coverage a few levels differently.
            EXPECT_LE(difference(drawn, qtSvgs(withRoundedRectsAsPaths(reference), points, ratio)), 6);
        }
    }
}

// Every drawing Pellow ships: the symbols, the tray's symbolic icons and its own icon.
std::vector<std::string> shippedDrawings()
{
    std::vector<std::string> files;
    QDirIterator it(QStringLiteral(PELLOW_ICON_DIR), {QStringLiteral("*.svg")}, QDir::Files,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        files.push_back(QDir(QStringLiteral(PELLOW_ICON_DIR)).relativeFilePath(it.next()).toStdString());
    // The directory iterator promises no order; sorting keeps the order of the tests the same from
    // run to run.
    std::sort(files.begin(), files.end());
    return files;
}

class ShippedDrawing : public testing::TestWithParam<std::string> {};

TEST_P(ShippedDrawing, drawsAsQtSvgDoes)
{
    const QByteArray svg = readAll(QStringLiteral(PELLOW_ICON_DIR "/") + QString::fromStdString(GetParam()));
    expectAlike(svg, svg);
}

INSTANTIATE_TEST_SUITE_P(Files, ShippedDrawing, testing::ValuesIn(shippedDrawings()),
                         [](const testing::TestParamInfo<std::string> &info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, so "pellow.svg" becomes "pellow_svg". Two files
                             // whose paths differ only in other characters would collide, and
                             // names must be unique.
                             std::string name = info.param;
                             std::replace_if(
                                 name.begin(), name.end(), [](char c) { return !std::isalnum(c); }, '_');
                             return name;
                         });

// A wrong folder would give an empty list and leave the parameterized test with no drawing to fail
// on; this test fails instead.
TEST(ShippedDrawings, includeTheSymbolsAndTheAppIcon)
{
    const std::vector<std::string> files = shippedDrawings();
    EXPECT_GE(files.size(), 24u);
    EXPECT_NE(std::find(files.begin(), files.end(), "pellow.svg"), files.end());
}

QByteArray document(const char *body)
{
    // The view box fixes the coordinates of the cases to 0 to 24, whatever size they are drawn at.
    return QByteArray(R"s(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)s") + body + "</svg>";
}

// A stroked path, for the path data.
QByteArray stroked(const char *data)
{
    // With no fill, the picture shows the course of the path itself, so a misplaced control point
    // or end point moves visible ink.
    return document(QByteArray(R"s(<path fill="none" stroke="currentColor" stroke-width="1.5" d=")s")
                        .append(data)
                        .append(R"s("/>)s")
                        .constData());
}

// Path data and shapes beyond what the shipped drawings use, each beside a
// form that Qt Svg draws the same.
struct Alike {
    // Becomes the name of the test, so it has to be unique and made of letters and digits.
    const char *name;
    QByteArray svg;
    // The form given to Qt Svg, with the shorthand written out where the case is about one.
    QByteArray reference;
};

// The references were worked out by the rules of SVG. In smoothCubic, S mirrors the control point
// 10 4 about 12 12, which gives 14 20; the relative s then mirrors 22 20 about 22 12, which gives
// 22 4. In numbersThatTouch, "4.5.5" is 4.5 and .5, since a second point starts a new number. In
// arcFlagsThatTouch, "0116" is the flags 0 and 1 followed by 16, because a flag is a single digit.
// After a Z the current point is the start of the subpath again, here 4 4.
const Alike kAlike[] = {
    {"relativeCommands", stroked("m4 4l8 16 8-16m-16 18h16v-2"), stroked("M4 4L12 20L20 4M4 22H20V20")},
    {"repeatedCommandsWithoutTheirLetter", stroked("M4 4 12 20 20 4"), stroked("M4 4L12 20L20 4")},
    {"numbersThatTouch", stroked("M4.5.5L20-1e-3V2e1"), stroked("M4.5 .5L20 -0.001V20")},
    {"smoothCubic", stroked("M2 12C2 4 10 4 12 12S22 20 22 12s4 4 0 8"),
     stroked("M2 12C2 4 10 4 12 12C14 20 22 20 22 12C22 4 26 16 22 20")},
    {"smoothCubicAfterALine", stroked("M2 12L6 6S22 20 22 12"), stroked("M2 12L6 6C6 6 22 20 22 12")},
    {"smoothQuadratic", stroked("M2 12Q7 2 12 12T22 12t-4 8"), stroked("M2 12Q7 2 12 12Q17 22 22 12Q27 2 18 20")},
    {"relativeCurves", stroked("M2 12c0-8 8-8 10 0q5 10 10 0"), stroked("M2 12C2 4 10 4 12 12Q17 22 22 12")},
    {"aCloseThenALine", stroked("M4 4L20 4L12 12ZL4 20zl16 0"), stroked("M4 4L20 4L12 12ZM4 4L4 20ZM4 4L20 4")},
    {"arcFlagsThatTouch", stroked("M4 12a8 8 0 0116 0"), stroked("M4 12A8 8 0 0 1 20 12")},
    {"arcOfEveryFlag", stroked("M8 10A6 6 0 0 0 16 14M8 10A6 6 0 0 1 16 14M8 10A6 6 0 1 0 16 14M8 10A6 6 0 1 1 16 14"),
     stroked("M8 10A6 6 0 0 0 16 14M8 10A6 6 0 0 1 16 14M8 10A6 6 0 1 0 16 14M8 10A6 6 0 1 1 16 14")},
    {"arcOfATurnedEllipse", stroked("M6 12A7 3 30 1 0 18 12"), stroked("M6 12A7 3 30 1 0 18 12")},
    {"arcTooSmallToReachIsGrown", stroked("M6 12A2 1 0 0 1 18 12"), stroked("M6 12A2 1 0 0 1 18 12")},
    {"arcOfNegativeRadii", stroked("M6 12A-6 -6 0 0 0 18 12"), stroked("M6 12A6 6 0 0 0 18 12")},
    // SVG draws an arc of a zero radius as a line.
    {"arcOfZeroRadiusIsALine", stroked("M4 4A0 5 0 0 1 20 20"), stroked("M4 4L20 20")},
    {"coloursByNameAndShortHex", document(R"s(<circle cx="8" cy="8" r="5" fill="#f80"/><rect x="12" y="12" width="9"
         height="9" fill="teal" stroke="navy" stroke-linejoin="miter" stroke-width="2"/>)s"),
     document(R"s(<circle cx="8" cy="8" r="5" fill="#ff8800"/><rect x="12" y="12" width="9"
         height="9" fill="#008080" stroke="#000080" stroke-width="2"/>)s")},
    {"blackWithoutAFill", document(R"s(<path d="M4 4H20V20Z"/>)s"),
     document(R"s(<path fill="#000" d="M4 4H20V20Z"/>)s")},
    {"cornersOfARectBeyondItsSideAreHalfOfIt", document(R"s(<rect x="2" y="6" width="20" height="12" rx="9"/>)s"),
     document(R"s(<rect x="2" y="6" width="20" height="12" rx="9" ry="6"/>)s")},
    {"squareCapsAndBevelJoins",
     document(R"s(<path d="M4 4L20 8L4 20" fill="none" stroke="#333" stroke-width="3" stroke-linecap="square"
         stroke-linejoin="bevel"/>)s"),
     document(R"s(<path d="M4 4L20 8L4 20" fill="none" stroke="#333" stroke-width="3" stroke-linecap="square"
         stroke-linejoin="bevel"/>)s")},
    {"aGradientInPercentsAlongASideways",
     document(R"s(<defs><linearGradient id="g" x1="0%" y1="100%" x2="100%" y2="0%"><stop offset="20%"
         stop-color="#fc0"/><stop offset="0.9" stop-color="#06c"/></linearGradient></defs>
         <rect x="2" y="6" width="20" height="12" fill="url(#g)"/>)s"),
     document(R"s(<defs><linearGradient id="g" x1="0" y1="1" x2="1" y2="0"><stop offset="0.2"
         stop-color="#fc0"/><stop offset="0.9" stop-color="#06c"/></linearGradient></defs>
         <rect x="2" y="6" width="20" height="12" fill="url(#g)"/>)s")},
};

// GoogleTest finds this by the type of its argument and prints the name of a failing case instead
// of the bytes of the struct.
void PrintTo(const Alike &alike, std::ostream *out)
{
    *out << alike.name;
}

class AlikeDrawing : public testing::TestWithParam<Alike> {};

TEST_P(AlikeDrawing, drawsAsQtSvgDoes)
{
    expectAlike(GetParam().svg, GetParam().reference);
}

INSTANTIATE_TEST_SUITE_P(Cases, AlikeDrawing, testing::ValuesIn(kAlike),
                         [](const testing::TestParamInfo<Alike> &info) { return info.param.name; });

// Drawings outside what is drawn: each draws nothing at all, and says so once.
struct Refused {
    // Names both the test and the file that the test writes.
    const char *name;
    QByteArray svg; // empty: no file there
};

// Several cases put a sound shape beside the faulty part: negativeRadius has a good line before
// its circle of radius -3. A parser that kept what it had read up to the error would leave ink,
// and the test would notice.
const Refused kRefused[] = {
    {"unknownElement", document(R"s(<g><path d="M4 4L20 20" stroke="#000"/></g>)s")},
    {"elementInsideAShape", document(R"s(<path d="M4 4L20 20" stroke="#000"><path d="M1 1L2 2"/></path>)s")},
    {"transform", document(R"s(<path transform="rotate(45)" d="M4 4L20 20" stroke="#000"/>)s")},
    {"styleAttribute", document(R"s(<path style="stroke:red" d="M4 4L20 20" stroke="#000"/>)s")},
    {"malformedNumberInPathData", stroked("M4 4L2e 20")},
    {"malformedNumberInAnAttribute", document(R"s(<path d="M4 4L20 20" stroke="#000"/><circle cx="12px" r="3"/>)s")},
    {"unknownPathCommand", stroked("M4 4X20 20")},
    {"pathDataWithoutAMoveFirst", stroked("L4 4L20 20")},
    {"numbersAfterAClose", stroked("M4 4L20 20Z 4 4")},
    {"numbersMissing", stroked("M4 4L20 20L20")},
    {"arcFlagNeitherZeroNorOne", stroked("M4 4A5 5 0 2 1 20 20")},
    {"missingViewBox", R"s(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="24"><path d="M4 4L20 20"
         stroke="#000"/></svg>)s"},
    {"viewBoxOfThreeNumbers", R"s(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24"><path d="M4 4L20 20"
         stroke="#000"/></svg>)s"},
    {"unknownGradient", document(R"s(<path d="M4 4H20V20Z" fill="url(#nowhere)"/>)s")},
    {"colourFunction", document(R"s(<path d="M4 4H20V20Z" fill="rgb(10,20,30)"/>)s")},
    {"unknownLinecap", document(R"s(<path d="M4 4L20 20" stroke="#000" stroke-linecap="pointed"/>)s")},
    {"negativeRadius", document(R"s(<path d="M4 4L20 20" stroke="#000"/><circle cx="12" cy="12" r="-3"/>)s")},
    {"unclosedElement", R"s(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24"><path d="M4 4L20 20"
         stroke="#000">)s"},
    {"notSvg", "<html><body/></html>"},
    {"noFile", ""},
};

void PrintTo(const Refused &refused, std::ostream *out)
{
    *out << refused.name;
}

class RefusedDrawing : public testing::TestWithParam<Refused> {};

TEST_P(RefusedDrawing, drawsNothingAndIsLoggedOnceWithItsFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(GetParam().name) + QStringLiteral(".svg"));
    // For noFile nothing is written, so the path leads nowhere. Otherwise the QFile goes out of
    // scope at the end of this block, which flushes and closes it before the drawing is loaded.
    if (!GetParam().svg.isEmpty()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(GetParam().svg);
    }
    LogCapture logs;
    // The second load of the same path must be refused like the first, but without a second log
    // entry.
    for (int drawn = 0; drawn < 2; ++drawn) {
        const VectorSymbol symbol = VectorSymbol::fromFile(path);
        EXPECT_TRUE(symbol.isEmpty());
        const QImage image =
            picture(32, 2, [&](QPainter &painter, const QRectF &rect) { symbol.paint(painter, rect, kInk); });
        EXPECT_EQ(inkedPixels(image), 0);
    }
    const QStringList logged = logs.messages(QString::fromLatin1(log::AppDelegate.name()), log::Level::Error);
    // The path lies in a temporary folder made for this case, so what was logged for other cases
    // has no bearing on the count.
    ASSERT_EQ(logged.size(), 1);
    EXPECT_TRUE(logged.first().contains(path)) << logged.first().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, RefusedDrawing, testing::ValuesIn(kRefused),
                         [](const testing::TestParamInfo<Refused> &info) { return info.param.name; });

} // namespace
