/*
 * Computes the top-left corner of a window set next to an anchor: first the side, then the centred
 * position, then the clamp to the available area.
 */
#include "ui/popover/PopoverPlacement.h"

#include <algorithm>

namespace pellow::ui {

namespace {
constexpr int kGap = 4;
} // namespace

QPoint popoverPosition(const QRect &anchor, const QSize &size, const QRect &available)
{
    const bool below = anchor.center().y() < available.center().y();
    int x = anchor.center().x() - size.width() / 2;
    // QRect::bottom() is top + height - 1, hence the + 1: an anchor at y 0 and 24 high gives y =
    // 28.
    int y = below ? anchor.bottom() + 1 + kGap : anchor.top() - kGap - size.height();
    // Larger than the area: its top-left corner stays visible.
    x = std::max(available.left(), std::min(x, available.right() + 1 - size.width()));
    y = std::max(available.top(), std::min(y, available.bottom() + 1 - size.height()));
    return {x, y};
}

} // namespace pellow::ui
