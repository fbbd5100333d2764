/*
 * Turns a tint into a concrete colour for one palette, keeping nothing between calls. The window
 * colour's lightness picks the dark or light variant of the fixed colours, while the text tints
 * come from the palette itself. Secondary and tertiary are flattened over the window, then moved
 * by readableOn until they reach their ratio.
 */
#include "ui/style/Tint.h"

#include "ui/style/Contrast.h"

#include <QPalette>

namespace pellow::ui {

bool isDarkPalette(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

namespace {
constexpr double kSecondaryContrast = 5.5;
// 4.7, so tertiary may end up fainter than secondary's 5.5 yet stays above the 4.5 of small text.
constexpr double kTertiaryContrast = kTextContrast + 0.2;
} // namespace

QColor tintColor(Tint tint, const QPalette &palette)
{
    const bool dark = isDarkPalette(palette);
    const QColor window = palette.color(QPalette::Window);
    switch (tint) {
    case Tint::primary:
        return palette.color(QPalette::WindowText);
    // Secondary and tertiary text stay readable whatever placeholder colour
    // the desktop gives, tertiary the fainter of the two.
    case Tint::secondary:
        return readableOn(over(palette.color(QPalette::PlaceholderText), window), window, kSecondaryContrast);
    case Tint::tertiary: {
        QColor faint = palette.color(QPalette::PlaceholderText);
        // Scales the desktop's own alpha, 0.5 becoming 0.375; over() then flattens it, as contrast
        // is measured without alpha.
        faint.setAlphaF(faint.alphaF() * 0.75f);
        return readableOn(over(faint, window), window, kTertiaryContrast);
    }
    case Tint::green:
        return dark ? QColor(48, 209, 88) : QColor(40, 167, 69);
    case Tint::red:
        return dark ? QColor(255, 105, 97) : QColor(215, 38, 32);
    case Tint::blue:
        return dark ? QColor(64, 156, 255) : QColor(0, 112, 230);
    case Tint::grey:
        return dark ? QColor(110, 110, 115) : QColor(170, 170, 175);
    case Tint::orange:
        return dark ? QColor(255, 159, 10) : QColor(201, 100, 0);
    }
    return palette.color(QPalette::WindowText);
}

} // namespace pellow::ui
