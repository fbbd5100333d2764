#pragma once

#include <QString>

namespace pellow {

// User-perceived characters (grapheme clusters), so that cutting a text never
// splits an accented letter or a surrogate pair.
qsizetype characterCount(const QString &text);
QString leftCharacters(const QString &text, qsizetype count);

} // namespace pellow
