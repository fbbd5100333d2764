/*
 * Derives each font from the application font at the moment of the call. textFont picks the
 * family, factor and weight of a style, and scaled works out the size. A size already set on a
 * widget stays until setTextStyle runs again.
 */
#include "ui/style/Typography.h"

#include <QApplication>
#include <QFontDatabase>
#include <QWidget>

#include <algorithm>

namespace pellow::ui {

namespace {

QFont scaled(QFont font, double factor, QFont::Weight weight)
{
    // The size comes from the application font even when the font passed in is the fixed-width one
    // of badges. A font sized in pixels reports a point size of -1, hence the second branch. At 10
    // points a caption gets 8.8; at 7.5 it would get 6.6 and is held at 7.
    const QFont base = QApplication::font();
    if (base.pointSizeF() > 0)
        font.setPointSizeF(std::max(7.0, base.pointSizeF() * factor));
    else
        font.setPixelSize(std::max(9, int(base.pixelSize() * factor + 0.5)));
    font.setWeight(weight);
    return font;
}

} // namespace

QFont textFont(TextStyle style)
{
    const QFont base = QApplication::font();
    switch (style) {
    case TextStyle::title:
        return scaled(base, 1.45, QFont::DemiBold);
    case TextStyle::headline:
        return scaled(base, 1.15, QFont::DemiBold);
    case TextStyle::body:
        return scaled(base, 1.0, QFont::Normal);
    case TextStyle::semiboldBody:
        return scaled(base, 1.0, QFont::DemiBold);
    case TextStyle::subheadline:
        return scaled(base, 0.95, QFont::Normal);
    case TextStyle::semiboldSubheadline:
        return scaled(base, 0.95, QFont::DemiBold);
    case TextStyle::caption:
        return scaled(base, 0.88, QFont::Normal);
    case TextStyle::badge:
        return scaled(QFontDatabase::systemFont(QFontDatabase::FixedFont), 0.85, QFont::DemiBold);
    }
    return base;
}

void setTextStyle(QWidget *widget, TextStyle style)
{
    widget->setFont(textFont(style));
}

} // namespace pellow::ui
