/*
 * Checks a label that shortens its text when space is tight, through its tooltip and the pixels it
 * paints. The first test varies width and text in turn; the second renders the label and searches
 * the image for the colour that should have won.
 */
#include "ui/widgets/ElidedLabel.h"

#include <QImage>
#include <QPalette>

#include <gtest/gtest.h>

using namespace pellow;
using namespace pellow::ui;

namespace {

// The match is exact, so edge pixels blended with the background do not count; a single solid
// pixel is enough.
bool drawsIn(ElidedLabel &label, const QColor &colour)
{
    const QImage image = label.grab().toImage();
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y).rgb() == colour.rgb())
                return true;
    return false;
}

} // namespace

TEST(ElidedLabel, showsTheWholeTextAsTooltipOnlyWhenCut)
{
    ElidedLabel label(QStringLiteral("Keyboard"));
    const int full = label.sizeHint().width();
    // Qt delivers resize events at once only to a visible widget, so the label is shown before its
    // width is changed.
    label.show();

    label.resize(full, label.sizeHint().height());
    EXPECT_TRUE(label.toolTip().isEmpty());

    label.resize(full / 2, label.height());
    EXPECT_EQ(label.toolTip(), QStringLiteral("Keyboard"));

    // The width stays at half from here on, so the tooltip has to follow the text without any
    // resize.
    label.setText(QStringLiteral("K"));
    EXPECT_TRUE(label.toolTip().isEmpty()) << "a shorter text fits again";

    label.setText(QStringLiteral("A much longer keyboard name"));
    EXPECT_EQ(label.toolTip(), QStringLiteral("A much longer keyboard name"));
}

TEST(ElidedLabel, drawsInItsTintOrElseItsForegroundRole)
{
    QPalette palette;
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::PlaceholderText, QColor(0, 160, 0));
    QFont font;
    // Large, heavy letters leave pixels of pure text colour inside their strokes, which drawsIn
    // depends on.
    font.setPixelSize(40);
    font.setWeight(QFont::Black);

    struct Case {
        const char *name;
        std::optional<Tint> tint;
        QPalette::ColorRole role;
        QColor expected;
        QColor notExpected;
    };
    // In each row the last colour is the one that would appear if the wrong source were used. The
    // primary tint is expected to be black, the palette's WindowText.
    const Case cases[] = {
        {"no tint: the foreground role", std::nullopt, QPalette::PlaceholderText, QColor(0, 160, 0), Qt::black},
        {"a tint wins over the role", Tint::primary, QPalette::PlaceholderText, Qt::black, QColor(0, 160, 0)},
        {"a coloured tint", Tint::red, QPalette::WindowText, tintColor(Tint::red, palette), Qt::black},
    };
    for (const Case &c : cases) {
        ElidedLabel label(QStringLiteral("MW"), c.tint);
        label.setPalette(palette);
        label.setFont(font);
        label.setForegroundRole(c.role);
        // The size hint depends on the font, so it is read after setFont.
        label.resize(label.sizeHint());
        EXPECT_TRUE(drawsIn(label, c.expected)) << c.name;
        EXPECT_FALSE(drawsIn(label, c.notExpected)) << c.name;
    }
}
