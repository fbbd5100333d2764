/*
 * Checks the contrast arithmetic for text and fill colours. The ratio itself is pinned first,
 * because the later test uses contrastRatio as its yardstick for the colours that readableOn and
 * fillUnder return. A last test flattens a translucent colour onto its background with over.
 */
#include "ui/style/Contrast.h"

#include <gtest/gtest.h>

using namespace pellow::ui;

namespace {

QColor colour(const char *name)
{
    return QColor(QString::fromLatin1(name));
}

TEST(Contrast, ratiosAsAccessibilityGuidelinesCountThem)
{
    // Black on white gives the largest ratio, (1 + 0.05) / (0 + 0.05) = 21, and a colour on itself
    // the smallest, 1.
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 0.01);
    EXPECT_NEAR(contrastRatio(colour("#777777"), colour("#efefef")), 3.9, 0.05);
    EXPECT_NEAR(contrastRatio(Qt::white, colour("#308cc6")), 3.7, 0.05);
    EXPECT_NEAR(contrastRatio(colour("#123456"), colour("#123456")), 1.0, 1e-9);
}

// Text and fills that fall short move just far enough, towards black on a
// light background and towards white on a dark one; readable ones stay.
TEST(Contrast, aColourThatFallsShortMovesUntilItIsReadable)
{
    struct Case {
        const char *what;
        const char *moving;
        const char *fixed;
        bool isFill;
        bool staysAsItIs;
    };
    const Case cases[] = {
        {"grey on the light window", "#777777", "#efefef", false, false},
        {"dark grey on the light window", "#444444", "#efefef", false, true},
        {"grey on the dark window", "#6e6e73", "#2b2b2d", false, false},
        {"red on its dark wash", "#ff6961", "#5c3234", false, false},
        {"the accent under white", "#308cc6", "#ffffff", true, false},
        {"bright orange under white", "#ff9f0a", "#ffffff", true, false},
        {"a dark fill under white", "#1d4f8c", "#ffffff", true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QColor moving = colour(c.moving);
        const QColor fixed = colour(c.fixed);
        // The fixed colour is the background for readableOn but the text for fillUnder, so in the
        // fill rows it is the fill that has to darken under white.
        const QColor moved = c.isFill ? fillUnder(moving, fixed) : readableOn(moving, fixed);
        EXPECT_GE(contrastRatio(moved, fixed), kTextContrast);
        if (c.staysAsItIs) {
            EXPECT_EQ(moved, moving);
        } else {
            // No further than needed: one step less would fall short of the margin over 4.5:1.
            EXPECT_LT(contrastRatio(moved, fixed), kTextContrast + 0.6);
            // Lightness runs from 0 to 255: #efefef has 239, so grey on it must get darker, while
            // #2b2b2d has 44 and its text must not.
            const bool lightBackground = fixed.lightness() > 128;
            EXPECT_EQ(moved.lightness() < moving.lightness(), lightBackground);
        }
    }
}

TEST(Contrast, aTranslucentColourIsSeenOverItsBackground)
{
    QColor halfBlack(Qt::black);
    halfBlack.setAlphaF(0.5f);
    const QColor seen = over(halfBlack, colour("#efefef"));
    // Half of 0xef (239) is 119.5, so both 119 (0x77) and 120 pass.
    EXPECT_NEAR(seen.red(), 0x77, 1);
    EXPECT_EQ(seen.alpha(), 255);
}

} // namespace
