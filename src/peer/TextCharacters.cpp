/*
 * Counts and cuts text by grapheme clusters instead of UTF-16 units, so a cut does not part a
 * letter from its combining marks.
 */
#include "TextCharacters.h"

#include <QTextBoundaryFinder>

namespace pellow {

namespace {

// The UTF-16 position after `count` characters, or -1 when the text has fewer.
qsizetype positionAfter(const QString &text, qsizetype count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype position = 0;
    for (qsizetype i = 0; i < count; ++i) {
        position = finder.toNextBoundary();
        if (position < 0)
            return -1;
    }
    return position;
}

} // namespace

qsizetype characterCount(const QString &text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype count = 0;
    while (finder.toNextBoundary() >= 0)
        ++count;
    return count;
}

QString leftCharacters(const QString &text, qsizetype count)
{
    if (count <= 0)
        return {};
    // For "e", U+0301, "x" (three units, two characters) a count of 1 gives position 2 and keeps
    // the accent.
    const qsizetype position = positionAfter(text, count);
    return position < 0 ? text : text.left(position);
}

} // namespace pellow
