#pragma once

#include <QMargins>

namespace pellow::ui::metrics {

// The popover's pages are this wide; their height follows their content.
inline constexpr int kPageWidth = 300;
// Between a page's edge and its content.
inline constexpr QMargins kPageMargins{14, 12, 14, 10};
// Between the parts of a page.
inline constexpr int kPageSpacing = 10;
// The rule between the parts of a page.
inline constexpr int kSeparatorHeight = 1;
// The corners of buttons and rows.
inline constexpr double kCornerRadius = 7;

} // namespace pellow::ui::metrics
