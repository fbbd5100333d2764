/*
 * Finds the colour behind a tray icon from a picture of the screen, and picks whichever of the two
 * inks contrasts more with a given background.
 */
#include "ui/tray/TrayInk.h"

#include "ui/style/Contrast.h"

#include <algorithm>
#include <vector>

namespace pellow::ui::trayink {

QColor inkOn(const QColor &background)
{
    return contrastRatio(kLight, background) >= contrastRatio(kDark, background) ? kLight : kDark;
}

QColor backgroundAround(const QImage &screen, const QRect &icon, int ring)
{
    // Clipping keeps pixelColor() inside the picture; an icon wholly outside it leaves nothing to
    // loop over.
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
    // Only the middle element is put in place. An even count takes the brighter middle: of 4
    // pixels, index 2.
    std::nth_element(pixels.begin(), middle, pixels.end(),
                     [](const QColor &a, const QColor &b) { return relativeLuminance(a) < relativeLuminance(b); });
    return *middle;
}

} // namespace pellow::ui::trayink
