#pragma once

#include <QColor>
#include <QPalette>

namespace pellow::ui {

// The colours Pellow draws with, by meaning; each follows the palette, light or dark.
enum class Tint { primary, secondary, tertiary, green, orange, red, blue, grey };

bool isDarkPalette(const QPalette &palette);
QColor tintColour(Tint tint, const QPalette &palette);

} // namespace pellow::ui
