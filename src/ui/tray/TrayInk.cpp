/*
 * Picks the tray symbol's ink from a picture of what lies behind it. backgroundAround samples the
 * ring of pixels about the icon and returns one typical colour, and inkOn then compares both inks
 * against that colour.
 */
#include "ui/tray/TrayInk.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace pellow::ui::trayink {

namespace {

double channel(double value)
{
    return value <= 0.04045 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
}

double luminance(const QColor &colour)
{
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

} // namespace

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor inkOn(const QColor &background)
{
    // On white the light ink reaches about 1.1 and the dark one about 16.5, so dark wins; a tie
    // goes to light.
    return contrast(kLight, background) >= contrast(kDark, background) ? kLight : kDark;
}

QColor backgroundAround(const QImage &screen, const QRect &icon, int ring)
{
    // Clipped to the picture, so pixelColor is never asked for a point outside it. A null picture
    // leaves no pixels, and the result is an invalid colour.
    const QRect outer = icon.adjusted(-ring, -ring, ring, ring).intersected(screen.rect());
    std::vector<QColor> pixels;
    for (int y = outer.top(); y <= outer.bottom(); ++y)
        for (int x = outer.left(); x <= outer.right(); ++x)
            if (!icon.contains(x, y))
                pixels.push_back(screen.pixelColor(x, y));
    if (pixels.empty())
        return {};
    // The median keeps a neighbouring icon or a separator from deciding.
    const auto middle = pixels.begin() + static_cast<std::ptrdiff_t>(pixels.size() / 2);
    // Only the middle element has to be in place, so a full sort is not needed. An 18 × 18
    // rectangle with a ring of 2 gives 484 - 324 = 160 pixels, and the one at index 80 is
    // returned.
    std::nth_element(pixels.begin(), middle, pixels.end(),
                     [](const QColor &a, const QColor &b) { return luminance(a) < luminance(b); });
    return *middle;
}

} // namespace pellow::ui::trayink
