#pragma once

#include <QColor>

class QPalette;

namespace pellow::ui {

// The colours the pages name; each follows the palette's light or dark look.
enum class Tint { primary, secondary, tertiary, green, red, blue, grey, orange };

bool isDarkPalette(const QPalette &palette);
QColor tintColor(Tint tint, const QPalette &palette);

} // namespace pellow::ui
