#pragma once

#include <QIcon>

namespace pellow::ui {

// Pellow's own icon, in its own colours, drawn at any size it is asked for:
// for its windows and its pages.
QIcon appIcon();

} // namespace pellow::ui
