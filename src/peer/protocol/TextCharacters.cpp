#include "peer/protocol/TextCharacters.h"

#include <QTextBoundaryFinder>

#include <algorithm>

namespace pellow {

namespace {

// Printable ASCII holds no marks, joiners or CR LF pairs: each code unit is a
// character of its own. Identities and commands are such texts, and the
// boundary finder costs an allocation and a scan per call.
bool isPrintableAscii(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() >= 0x20 && c.unicode() < 0x7f; });
}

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
    if (isPrintableAscii(text))
        return text.size();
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
    if (isPrintableAscii(text))
        return text.left(count);
    const qsizetype position = positionAfter(text, count);
    return position < 0 ? text : text.left(position);
}

} // namespace pellow
