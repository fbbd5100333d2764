#pragma once

#include <QPalette>

namespace pellow::test {

// The dark palette the screenshot tests draw their second look in, as a
// desktop's dark theme would give it.
QPalette darkPalette();

} // namespace pellow::test
