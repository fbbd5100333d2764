#include "ui/icons/Symbols.h"
#include "ui/icons/AppIcon.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pellow;
using namespace pellow::ui;

namespace {

// Every symbol name the popover and its pages show.
const char *const kShown[] = {
    "arrow.right.circle",
    "arrow.triangle.2.circlepath",
    "bolt.fill",
    "checkmark.circle.fill",
    "chevron.down",
    "chevron.left",
    "chevron.right",
    "circle",
    "circle.dotted",
    "circle.lefthalf.filled",
    "computermouse",
    "desktopcomputer",
    "dot.radiowaves.left.and.right",
    "exclamationmark.triangle.fill",
    "gear",
    "hand.draw.fill",
    "hand.pinch.fill",
    "info.circle",
    "keyboard",
    "questionmark.circle",
    "rectangle.and.hand.point.up.left",
    "rectangle.connected.to.line.below",
    "slider.horizontal.3",
};

// The colours of the solid pixels of a symbol drawn at 24 points in a tint,
// and how many pixels have ink.
struct Drawn {
    QSet<QRgb> colours;
    int inked = 0;
};

Drawn draw(const QString &name, Tint tint)
{
    // Starts out transparent, so that any pixel with alpha afterwards comes from the symbol.
    QImage image(24, 24, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    symbols::icon(name, tint).paint(&painter, image.rect());
    painter.end();
    Drawn drawn;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.alpha() > 0)
                ++drawn.inked;
            // Smoothed edge pixels are partly transparent and their colour may be rounded, so they
            // count as ink but not as a colour.
            if (pixel.alpha() == 255)
                drawn.colours.insert(pixel.rgb());
        }
    return drawn;
}

TEST(Symbols, everyShownSymbolIsDrawnInItsTintAndNothingElse)
{
    const QColor red = tintColor(Tint::red, QApplication::palette());
    for (const char *name : kShown) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(symbols::exists(QString::fromLatin1(name)));
        const Drawn drawn = draw(QString::fromLatin1(name), Tint::red);
        // A symbol that exists but draws next to nothing fails here: of the 576 pixels more than
        // 20 need ink.
        EXPECT_GT(drawn.inked, 20);
        // Overlapping strokes may round a channel by one.
        for (const QRgb colour : drawn.colours) {
            // Three channels each off by one add up to 3, so (254, 1, 1) still passes for (255, 0,
            // 0), while a single channel off by 4 fails.
            EXPECT_LE(std::abs(qRed(colour) - red.red()) + std::abs(qGreen(colour) - red.green()) +
                          std::abs(qBlue(colour) - red.blue()),
                      3);
        }
    }
    const QStringList files = QDir(QStringLiteral(":/pellow/symbols")).entryList();
    // Each listed name was found above, so equal counts mean that the directory holds no symbol
    // the list leaves out. A new symbol file needs its name in kShown.
    EXPECT_EQ(files.size(), std::size(kShown)) << files.join(QLatin1Char(' ')).toStdString();
}

TEST(Symbols, theInkFollowsTheApplicationPalette)
{
    const QPalette original = QApplication::palette();
    QPalette dark = original;
    dark.setColor(QPalette::Window, QColor(0x22, 0x22, 0x25));
    dark.setColor(QPalette::WindowText, QColor(0xee, 0xee, 0xee));
    // Made once and drawn under both palettes, so the colour has to be looked up when the icon is
    // drawn and not when it is made.
    const QIcon icon = symbols::icon(QStringLiteral("gear"));
    QApplication::setPalette(dark);
    const QImage drawnDark = icon.pixmap(24).toImage();
    // Put back before the second drawing, which needs it, and so that later tests start from the
    // original palette.
    QApplication::setPalette(original);
    const QImage drawnLight = icon.pixmap(24).toImage();
    auto darkestInk = [](const QImage &image) {
        int lightness = 255;
        // Faint edge pixels, with an alpha of 160 or less, are left out. A picture without any
        // stronger pixel gives 255.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).alpha() > 160)
                    lightness = std::min(lightness, image.pixelColor(x, y).lightness());
        return lightness;
    };
    // The dark palette's text has 0xee in each channel, a lightness of 238, so even its darkest
    // ink must be light. The original palette is expected to have dark ink.
    EXPECT_GT(darkestInk(drawnDark), 200);
    EXPECT_LT(darkestInk(drawnLight), 80);
}

// Pellow's icon keeps its own colours: a tile from green to blue under a white mark.
TEST(Symbols, theAppIconIsDrawnInItsOwnColours)
{
    const QIcon icon = appIcon();
    // Without sizes of its own, a window asks it for the ones it wants.
    EXPECT_TRUE(icon.availableSizes().isEmpty());
    const QImage image = icon.pixmap(64).toImage();
    ASSERT_EQ(image.size(), QSize(64, 64));
    EXPECT_EQ(image.pixelColor(1, 1).alpha(), 0);
    const QColor topLeft = image.pixelColor(10, 10);
    const QColor bottomRight = image.pixelColor(53, 53);
    EXPECT_GT(topLeft.green(), topLeft.blue());
    EXPECT_GT(topLeft.blue(), topLeft.red());
    EXPECT_GT(bottomRight.blue(), bottomRight.green());
    EXPECT_EQ(image.pixelColor(32, 32), QColor(Qt::white));
}

} // namespace

namespace {

// A tray icon is named for the hosts that look it up only while its drawing
// is installed in hicolor, in one of the data folders.
TEST(TrayIconTest, carriesItsThemeNameOnlyWhileInstalledInHicolor)
{
    QTemporaryDir share;
    ASSERT_TRUE(share.isValid());
    const QByteArray before = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", share.path().toUtf8());
    const QString name = symbols::themeName(QStringLiteral("circle.dotted"));
    EXPECT_EQ(symbols::trayIcon(QStringLiteral("circle.dotted"), Qt::black).name(), QString());

    const QString folder = share.filePath(QStringLiteral("icons/hicolor/symbolic/apps"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile drawing(folder + QLatin1Char('/') + name + QStringLiteral(".svg"));
    ASSERT_TRUE(drawing.open(QIODevice::WriteOnly));
    drawing.close();
    EXPECT_EQ(symbols::trayIcon(QStringLiteral("circle.dotted"), Qt::black).name(), name);
    EXPECT_EQ(symbols::trayIcon(QStringLiteral("hand.pinch.fill"), Qt::black).name(), QString());
    qputenv("XDG_DATA_DIRS", before);
}

} // namespace
