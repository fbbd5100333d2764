#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace pellow::ui {

// Where a popover of the given size goes beside its anchor (the tray icon's
// geometry, or the pointer as a 1 by 1 rectangle): under the anchor when the
// anchor is in the upper half of the available area, above it otherwise,
// centred on it, and moved inside the available area.
QPoint popoverPosition(const QRect &anchor, const QSize &size, const QRect &available);

} // namespace pellow::ui
