#pragma once

#include <string>
#include <string_view>

namespace pellow::utf8 {

// Well-formed UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
bool isValid(std::string_view text);

// The text without white space at either end, white space being what Qt's
// QChar::isSpace() calls so (ASCII blanks and line ends, U+0085 and the
// Unicode space, line and paragraph separators), so both sides of the worker
// protocol trim alike. Bytes that are not UTF-8 count as text.
std::string_view trimmed(std::string_view text);

// The text safe to print on a terminal: control characters (C0, DEL and C1)
// and bytes that are not UTF-8 as \xHH (C1 as \u0080 to \u009F), line ends
// and tabs as \n, \r and \t, a backslash as two; everything else unchanged.
std::string escapedControls(std::string_view text);

} // namespace pellow::utf8
