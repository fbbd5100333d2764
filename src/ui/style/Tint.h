#pragma once

#include <QColor>
#include <QFont>

class QPalette;
class QWidget;

namespace pellow {

// The type sizes of the settings page, relative to the desktop's font.
enum class TextStyle { body, semiboldBody, headline, subheadline, caption };

// The colours the pages name; each follows the palette's light or dark look.
enum class Tint { secondary, green, red, blue, grey, primary, tertiary, orange };

QFont textFont(TextStyle style, const QFont &base);
// Sets the widget's font to the style over the widget's current font.
void setTextStyle(QWidget *widget, TextStyle style);
// Secondary text is drawn with the palette's placeholder role, so it follows
// palette changes without re-setting colours.
void setSecondaryText(QWidget *widget);

bool isDarkPalette(const QPalette &palette);
QColor tintColor(Tint tint, const QPalette &palette);

} // namespace pellow
