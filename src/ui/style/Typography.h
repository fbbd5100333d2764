#pragma once

#include <QFont>

namespace pellow::ui::typography {

// The type sizes of the popover, each derived from the application font.
QFont headline();
QFont subheadline();
QFont body();
QFont caption();
// Small monospaced semibold type, for key badges.
QFont badge();

} // namespace pellow::ui::typography
