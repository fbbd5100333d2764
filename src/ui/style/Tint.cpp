#include "ui/style/Tint.h"

namespace pellow::ui {

namespace {

// The text colour laid over the window colour at the given strength.
QColor faded(const QPalette &palette, qreal strength)
{
    const QColor text = palette.color(QPalette::WindowText);
    const QColor window = palette.color(QPalette::Window);
    auto mix = [strength](int over, int under) { return qRound(over * strength + under * (1 - strength)); };
    return QColor(mix(text.red(), window.red()), mix(text.green(), window.green()), mix(text.blue(), window.blue()));
}

} // namespace

bool isDarkPalette(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor tintColour(Tint tint, const QPalette &palette)
{
    const bool dark = isDarkPalette(palette);
    switch (tint) {
    case Tint::primary:
        return palette.color(QPalette::WindowText);
    case Tint::secondary:
        return faded(palette, 0.62);
    case Tint::tertiary:
        return faded(palette, 0.45);
    case Tint::green:
        return dark ? QColor(0x3d, 0xd1, 0x6a) : QColor(0x1e, 0x9a, 0x46);
    case Tint::orange:
        return dark ? QColor(0xff, 0xa2, 0x3a) : QColor(0xd2, 0x6a, 0x0c);
    case Tint::red:
        return dark ? QColor(0xff, 0x6b, 0x60) : QColor(0xcc, 0x33, 0x2b);
    case Tint::blue:
        return dark ? QColor(0x4d, 0x9c, 0xff) : QColor(0x1f, 0x66, 0xd1);
    case Tint::grey:
        return faded(palette, 0.35);
    }
    return palette.color(QPalette::WindowText);
}

} // namespace pellow::ui
