/*
 * Builds and reads the names under which computers find each other, made of a fixed prefix, a
 * short identity and an optional host part, separated by dashes. advertisedName and
 * parseAdvertisedName must keep to the same layout, since one side parses what the other builds.
 */
#include "peer/protocol/PeerNames.h"

#include "peer/protocol/TextCharacters.h"

#include <QRegularExpression>

namespace pellow {

namespace {
const QString kNamePrefix = QStringLiteral("Pellow");
const QString kFallbackName = QStringLiteral("Mac");
// Counts the prefix and the host but not the dash between them: "Pellow-3F9A0C" takes 13, leaving
// 14 for the host, 28 characters in all.
constexpr qsizetype kAdvertisedNameBudget = 27;
} // namespace

QString shortIdentity(const QString &identity)
{
    QString text = identity;
    text.remove(u'-');
    return leftCharacters(text.trimmed().toUpper(), 6);
}

QString serviceName(const QString &identity)
{
    return kNamePrefix + u'-' + shortIdentity(identity);
}

QString advertisedName(const QString &identity, const QString &localName)
{
    const QString prefix = serviceName(identity);
    QString host = localName;
    host.replace(u'-', u' ');
    const qsizetype room = std::max<qsizetype>(0, kAdvertisedNameBudget - characterCount(prefix));
    // The second trim removes a space left at the cut: "Studio-Office-Mac" becomes "Studio Office
    // Mac", is cut to "Studio Office " and ends as "Studio Office".
    host = leftCharacters(host.trimmed(), room).trimmed();
    return host.isEmpty() ? prefix : prefix + u'-' + host;
}

std::optional<PeerName> parseAdvertisedName(const QString &name)
{
    // The part before the first dash must equal the prefix exactly, case included.
    const qsizetype firstDash = name.indexOf(u'-');
    if (firstDash < 0 || name.left(firstDash) != kNamePrefix)
        return std::nullopt;
    const qsizetype secondDash = name.indexOf(u'-', firstDash + 1);
    // Only the first two dashes separate: "Pellow-3f9a0c-My-Mac" gives identity "3F9A0C" and
    // display name "My-Mac". The identity's length is not checked, only that it is not empty.
    const QString identity =
        (secondDash < 0 ? name.mid(firstDash + 1) : name.mid(firstDash + 1, secondDash - firstDash - 1))
            .trimmed()
            .toUpper();
    if (identity.isEmpty())
        return std::nullopt;
    const QString rest = secondDash < 0 ? QString() : name.mid(secondDash + 1).trimmed();
    return PeerName{identity, rest.isEmpty() ? kFallbackName : rest};
}

QString displayName(const QString &text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? kFallbackName : trimmed;
}

bool isUuidText(const QString &text)
{
    // Compiled once. \A and \z tie the match to the whole text, so a trailing line feed or
    // surrounding braces make it fail.
    static const QRegularExpression uuid(
        QStringLiteral("\\A[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\\z"));
    return uuid.match(text).hasMatch();
}

} // namespace pellow
