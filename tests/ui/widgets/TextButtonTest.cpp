#include "ui/widgets/TextButton.h"
#include "ui/style/Contrast.h"

#include <QApplication>
#include <QImage>

#include <gtest/gtest.h>

using namespace pellow::ui;

namespace {

// The colour of the symbol drawn before the label: the pixel in the
// symbol's square that stands out most from the button's fill.
QColor symbolInk(const QImage &image, const QColor &fill, int side, int left)
{
    QColor ink = fill;
    double best = 1.0;
    for (int y = (image.height() - side) / 2; y < (image.height() + side) / 2; ++y)
        for (int x = left; x < left + side; ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (contrastRatio(pixel, fill) > best) {
                best = contrastRatio(pixel, fill);
                ink = pixel;
            }
        }
    return ink;
}

// The symbol takes the label's colour: white on the filled look, the tint on
// the tinted one. It is recoloured where every symbol is, not by the button.
TEST(TextButton, drawsItsSymbolInTheColourOfItsLabel)
{
    struct Case {
        const char *what;
        TextButton::Look look;
        bool white;
    };
    const Case cases[] = {
        {"prominent", TextButton::Look::prominent, true},
        {"tinted", TextButton::Look::tinted, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TextButton button(QStringLiteral("Release"), c.look, TextButton::Size::large);
        button.setTint(Tint::orange);
        const int withoutSymbol = button.sizeHint().width();
        button.setSymbol(QStringLiteral("arrow.right.circle"));
        EXPECT_GT(button.sizeHint().width(), withoutSymbol + button.fontMetrics().height());
        button.resize(button.sizeHint());
        const QImage image = button.grab().toImage();
        const QColor fill = image.pixelColor(3, image.height() / 2);
        const int side = button.fontMetrics().height();
        const QColor ink = symbolInk(image, fill, side, 14);
        EXPECT_GE(contrastRatio(ink, fill), kTextContrast) << ink.name().toStdString();
        EXPECT_EQ(ink.lightness() > 240, c.white) << ink.name().toStdString();
    }
}

} // namespace
