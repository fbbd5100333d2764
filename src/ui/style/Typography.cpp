#include "ui/style/Typography.h"

#include <QApplication>
#include <QFontDatabase>

namespace pellow::ui::typography {

namespace {
QFont scaled(QFont font, qreal factor, QFont::Weight weight)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}
} // namespace

QFont headline()
{
    return scaled(QApplication::font(), 1.15, QFont::DemiBold);
}

QFont subheadline()
{
    return scaled(QApplication::font(), 1.0, QFont::DemiBold);
}

QFont body()
{
    return QApplication::font();
}

QFont caption()
{
    return scaled(QApplication::font(), 0.88, QFont::Normal);
}

QFont badge()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(QApplication::font().pointSizeF() * 0.85);
    font.setWeight(QFont::DemiBold);
    return font;
}

} // namespace pellow::ui::typography
