#include "ui/tray/TrayInk.h"

#include "ui/style/Contrast.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace pellow::ui;

namespace {

// Panels seen on desktops, light and dark, grey and coloured: the ink chosen
// reads on each at 3:1 or better.
TEST(TrayInk, theInkReadsOnEveryPanel)
{
    const struct {
        QColor panel;
        QColor ink;
    } cases[] = {
        {QColor(0x10, 0x10, 0x10), trayink::kLight}, {QColor(0x20, 0x20, 0x20), trayink::kLight},
        {QColor(0x30, 0x2e, 0x3c), trayink::kLight}, {QColor(0x1e, 0x4d, 0x8c), trayink::kLight},
        {QColor(0x6a, 0x6a, 0x6a), trayink::kLight}, {QColor(0xa8, 0xa8, 0xa8), trayink::kDark},
        {QColor(0xec, 0xec, 0xec), trayink::kDark},  {QColor(0xff, 0xff, 0xff), trayink::kDark},
        {QColor(0xf6, 0xd3, 0x2d), trayink::kDark},  {QColor(0x3d, 0xae, 0xe9), trayink::kDark},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.panel.name().toStdString());
        EXPECT_EQ(trayink::inkOn(c.panel), c.ink);
        EXPECT_GE(contrastRatio(trayink::inkOn(c.panel), c.panel), 3.0);
    }
}

// A picture of a panel strip with the icon in it and a neighbour's bright
// icon touching the ring: the panel's colour is what is behind the icon.
TEST(TrayInk, theBackgroundIsThePanelAroundTheIconNotTheIconOrItsNeighbour)
{
    QImage strip(40, 28, QImage::Format_RGB32);
    strip.fill(QColor(0x20, 0x20, 0x20));
    QPainter painter(&strip);
    const QRect icon(3, 3, 22, 22);
    painter.fillRect(icon, Qt::black);                 // the icon's own (old) image
    painter.fillRect(QRect(26, 0, 14, 28), Qt::white); // a neighbour, inside the ring's right edge
    painter.end();
    EXPECT_EQ(trayink::backgroundAround(strip, icon, 3), QColor(0x20, 0x20, 0x20));
    EXPECT_FALSE(trayink::backgroundAround(strip, strip.rect(), 3).isValid()) << "no ring left on the picture";
}

} // namespace
