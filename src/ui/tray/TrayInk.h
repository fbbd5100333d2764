#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

namespace pellow::ui::trayink {

// The two inks the tray symbol is drawn in.
inline const QColor kLight{0xf2, 0xf2, 0xf2};
inline const QColor kDark{0x1f, 0x1f, 0x1f};

// The ink that reads best on a background.
QColor inkOn(const QColor &background);

// The colour behind an icon: the median luminance of the pixels in a ring
// around the rectangle (what is inside left out) in a picture of the screen.
// Invalid when the ring holds no pixel.
QColor backgroundAround(const QImage &screen, const QRect &icon, int ring);

} // namespace pellow::ui::trayink
