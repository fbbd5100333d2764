#include "ui/style/Tint.h"

#include <QPalette>

namespace pellow::ui {

bool isDarkPalette(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

namespace {

// The colour as it shows over the background: a palette's placeholder colour may be translucent.
QColor over(const QColor &colour, const QColor &background)
{
    const double a = colour.alphaF();
    return QColor::fromRgbF(float(colour.redF() * a + background.redF() * (1 - a)),
                            float(colour.greenF() * a + background.greenF() * (1 - a)),
                            float(colour.blueF() * a + background.blueF() * (1 - a)));
}

} // namespace

QColor tintColor(Tint tint, const QPalette &palette)
{
    const bool dark = isDarkPalette(palette);
    const QColor window = palette.color(QPalette::Window);
    switch (tint) {
    case Tint::primary:
        return palette.color(QPalette::WindowText);
    case Tint::secondary:
        return over(palette.color(QPalette::PlaceholderText), window);
    case Tint::tertiary: {
        // Fainter than secondary: the placeholder colour a quarter of the way to the window.
        QColor faint = palette.color(QPalette::PlaceholderText);
        faint.setAlphaF(faint.alphaF() * 0.75f);
        return over(faint, window);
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
