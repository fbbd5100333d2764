#include "SetupStyle.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace pellow {

namespace {

QFont scaled(const QFont &base, double factor, QFont::Weight weight)
{
    QFont font = base;
    if (base.pointSizeF() > 0)
        font.setPointSizeF(std::max(7.0, base.pointSizeF() * factor));
    else
        font.setPixelSize(std::max(9, int(base.pixelSize() * factor + 0.5)));
    font.setWeight(weight);
    return font;
}

} // namespace

QFont textFont(TextStyle style, const QFont &base)
{
    switch (style) {
    case TextStyle::body:
        return scaled(base, 1.0, QFont::Normal);
    case TextStyle::semiboldBody:
        return scaled(base, 1.0, QFont::DemiBold);
    case TextStyle::headline:
        return scaled(base, 1.1, QFont::Bold);
    case TextStyle::subheadline:
        return scaled(base, 0.95, QFont::Normal);
    case TextStyle::caption:
        return scaled(base, 0.85, QFont::Normal);
    }
    return base;
}

void setTextStyle(QWidget *widget, TextStyle style)
{
    widget->setFont(textFont(style, widget->font()));
}

void setSecondaryText(QWidget *widget)
{
    widget->setForegroundRole(QPalette::PlaceholderText);
}

bool isDarkPalette(const QPalette &palette)
{
    return palette.color(QPalette::Window).lightness() < 128;
}

QColor tintColor(Tint tint, const QPalette &palette)
{
    const bool dark = isDarkPalette(palette);
    switch (tint) {
    case Tint::secondary:
        return palette.color(QPalette::PlaceholderText);
    case Tint::green:
        return dark ? QColor(48, 209, 88) : QColor(40, 167, 69);
    case Tint::red:
        return dark ? QColor(255, 105, 97) : QColor(215, 38, 32);
    case Tint::blue:
        return dark ? QColor(64, 156, 255) : QColor(0, 112, 230);
    case Tint::grey:
        return dark ? QColor(110, 110, 115) : QColor(170, 170, 175);
    case Tint::primary:
        return palette.color(QPalette::WindowText);
    case Tint::tertiary: {
        // Fainter than secondary: the placeholder colour half way to the window.
        const QColor placeholder = palette.color(QPalette::PlaceholderText);
        const QColor window = palette.color(QPalette::Window);
        return QColor((placeholder.red() + window.red()) / 2 + (placeholder.red() - window.red()) / 4,
                      (placeholder.green() + window.green()) / 2 + (placeholder.green() - window.green()) / 4,
                      (placeholder.blue() + window.blue()) / 2 + (placeholder.blue() - window.blue()) / 4);
    }
    case Tint::orange:
        return dark ? QColor(255, 159, 10) : QColor(201, 100, 0);
    }
    return palette.color(QPalette::WindowText);
}

} // namespace pellow
