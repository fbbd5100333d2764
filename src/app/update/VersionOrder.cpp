/*
 * Compares two versions by cutting each into runs of digits and runs of letters, then walking both
 * lists together. The first pair that differs decides; if none does, the surplus parts of the
 * longer version do.
 */
#include "app/update/VersionOrder.h"

#include <QList>

namespace pellow {

namespace {

// A run of digits or a run of letters; everything else separates them.
struct Part {
    bool isNumber;
    QStringView text;
};

// "1.0b2" gives 1, 0, b, 2. The parts are views into the version's text, which must outlive them.
QList<Part> partsOf(QStringView version)
{
    QList<Part> parts;
    qsizetype i = 0;
    while (i < version.size()) {
        const QChar c = version[i];
        if (!c.isLetterOrNumber()) {
            ++i;
            continue;
        }
        const bool digit = c.isDigit();
        qsizetype end = i;
        while (end < version.size() && version[end].isLetterOrNumber() && version[end].isDigit() == digit)
            ++end;
        parts.append(Part{digit, version.sliced(i, end - i)});
        i = end;
    }
    return parts;
}

// Works on the digits as text, so no length of number can overflow. Without leading zeros the
// longer one is larger: "007" becomes "7" and ranks below "10".
int compareNumbers(QStringView a, QStringView b)
{
    while (a.size() > 1 && a.front() == u'0')
        a = a.sliced(1);
    while (b.size() > 1 && b.front() == u'0')
        b = b.sliced(1);
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    return a.compare(b);
}

int compareParts(const Part &a, const Part &b)
{
    if (a.isNumber != b.isNumber)
        return a.isNumber ? 1 : -1; // "1.0.1" is newer than "1.0b"
    if (a.isNumber)
        return compareNumbers(a.text, b.text);
    return a.text.compare(b.text, Qt::CaseInsensitive);
}

// How a version that ends here ranks against the rest of a longer one.
int compareRest(const QList<Part> &longer, qsizetype from)
{
    // Zeros decide nothing, so the walk goes on: in "1.0.0b" against "1.0" the b is reached and
    // makes it older.
    for (qsizetype i = from; i < longer.size(); ++i) {
        if (!longer[i].isNumber)
            return -1; // a pre-release of the shorter version
        if (compareNumbers(longer[i].text, u"0") != 0)
            return 1;
    }
    return 0;
}

int sign(int value)
{
    return (value > 0) - (value < 0);
}

} // namespace

int compareVersions(QStringView a, QStringView b)
{
    const QList<Part> left = partsOf(a);
    const QList<Part> right = partsOf(b);
    const qsizetype common = std::min(left.size(), right.size());
    for (qsizetype i = 0; i < common; ++i) {
        if (const int order = compareParts(left[i], right[i]))
            return sign(order);
    }
    if (left.size() > common)
        return compareRest(left, common);
    // compareRest answers for the longer version, here b, so its sign is turned round for a.
    return -compareRest(right, common);
}

} // namespace pellow
