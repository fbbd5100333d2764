/*
 * Checks popoverPosition() with a table of anchors, usable areas and expected top-left corners for
 * one fixed popover size.
 */
#include "ui/popover/PopoverPlacement.h"

#include <gtest/gtest.h>

using namespace pellow;
using namespace pellow::ui;

namespace {

TEST(PopoverPlacement, besideTheAnchorAndInsideTheScreen)
{
    const QRect screen(0, 0, 1280, 800);
    const QRect available(0, 28, 1280, 772); // under a top panel
    const QSize size(302, 400);
    struct Case {
        const char *what;
        QRect anchor;
        QRect area;
        QPoint position;
    };
    // The expected points leave four pixels between anchor and popover. For the pointer at 700,
    // 100, x is 700 - 151 = 549 and y is 101 + 4 = 105. At the right edge, centring would give
    // 1260 - 151 = 1109, so x is held to 1280 - 302 = 978.
    const Case cases[] = {
        {"icon in a top panel: under it, centred", QRect(600, 2, 22, 22), available, QPoint(459, 28)},
        {"pointer high on the screen: under it", QRect(700, 100, 1, 1), screen, QPoint(549, 105)},
        {"icon in a bottom panel: above it", QRect(600, 776, 22, 22), QRect(0, 0, 1280, 772), QPoint(459, 372)},
        {"icon at the right edge: moved left", QRect(1250, 2, 22, 22), available, QPoint(978, 28)},
        {"pointer at the left edge: moved right", QRect(3, 10, 1, 1), available, QPoint(0, 28)},
        {"pointer low on a left panel: above it", QRect(10, 700, 1, 1), screen, QPoint(0, 296)},
        {"taller than the area: its top stays visible", QRect(600, 2, 22, 22), QRect(0, 28, 1280, 300),
         QPoint(459, 28)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(popoverPosition(c.anchor, size, c.area), c.position);
    }
}

} // namespace
