#pragma once

#include <QColor>

namespace pellow::ui {

// Body and small text stand out from their background at least this much
// (the ratio of relative luminances, as accessibility guidelines count it).
inline constexpr double kTextContrast = 4.5;

// The colour's relative luminance, from 0 (black) to 1 (white), from its sRGB channels.
double relativeLuminance(const QColor &colour);
// From 1 (the same) to 21 (black on white).
double contrastRatio(const QColor &a, const QColor &b);
// The colour as it shows over the background (a palette colour may be translucent).
QColor over(const QColor &colour, const QColor &background);
// The ink, or the nearest colour towards black or white (whichever is
// further from the background) that stands out from the background by the ratio.
QColor readableOn(const QColor &ink, const QColor &background, double ratio = kTextContrast);
// The fill, or the nearest colour towards black or white (whichever is
// further from the ink) on which the ink stands out by the ratio.
QColor fillUnder(const QColor &fill, const QColor &ink, double ratio = kTextContrast);

} // namespace pellow::ui
