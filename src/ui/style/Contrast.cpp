#include "ui/style/Contrast.h"

#include <algorithm>
#include <cmath>

namespace pellow::ui {

namespace {

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor mix(const QColor &from, const QColor &to, double amount)
{
    const auto channel = [amount](double a, double b) { return float(a + (b - a) * amount); };
    return QColor::fromRgbF(channel(from.redF(), to.redF()), channel(from.greenF(), to.greenF()),
                            channel(from.blueF(), to.blueF()));
}

// Over the ratio by what drawing in 8-bit channels (antialiasing, a
// translucent wash) can take off.
constexpr double kRoundingMargin = 0.15;

// Moves the colour towards black or white, away from the other one, until the two stand out by the ratio.
QColor apart(const QColor &moving, const QColor &fixed, double ratio)
{
    ratio += kRoundingMargin;
    if (contrastRatio(moving, fixed) >= ratio)
        return moving;
    const QColor pole = relativeLuminance(fixed) > 0.18 ? QColor(Qt::black) : QColor(Qt::white);
    QColor result = moving;
    for (int step = 1; step <= 100 && contrastRatio(result, fixed) < ratio; ++step)
        result = mix(moving, pole, step / 100.0);
    return result;
}

} // namespace

double relativeLuminance(const QColor &colour)
{
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor &colour, const QColor &background)
{
    return mix(background, QColor(colour.rgb()), colour.alphaF());
}

QColor readableOn(const QColor &ink, const QColor &background, double ratio)
{
    return apart(ink, background, ratio);
}

QColor fillUnder(const QColor &fill, const QColor &ink, double ratio)
{
    return apart(fill, ink, ratio);
}

} // namespace pellow::ui
