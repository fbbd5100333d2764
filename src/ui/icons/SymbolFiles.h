#pragma once

#include <QString>

namespace pellow::ui {

// Where the SVG of one of Pellow's symbols is ("hand.pinch.fill"): one
// drawing per symbol, in the resources of the ui_symbols library. Its ink is
// "currentColor", to be recoloured when drawn.
QString symbolFile(const QString &name);

} // namespace pellow::ui
