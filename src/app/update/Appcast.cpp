/*
 * Streams through the feed and turns each item element into a RawItem of trimmed strings, which
 * usableItem() makes into an AppcastItem or refuses. A refused item is skipped and the others
 * still count, while a fault in the whole document sets error and empties the list. A reading
 * therefore holds items or an error, not both and not neither, and AppUpdater::onFeed() relies on
 * that. newestItem() chooses by version, not by place in the feed.
 */
#include "app/update/Appcast.h"

#include "app/update/VersionOrder.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace pellow {

namespace {

// A namespace name is compared as text and never fetched, and the prefix a feed binds to it does
// not matter.
const QString kSparkleNamespace = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");
constexpr qsizetype kSignatureBytes = 64;

// An item's fields as the feed gives them, before they are checked.
struct RawItem {
    QString version;
    QString shortVersion;
    QString title;
    QString description;
    QString url;
    QString length;
    QString signature;
    QString os;
    bool hasEnclosure = false;
};

QString sparkleAttribute(const QXmlStreamAttributes &attributes, const QString &name)
{
    return attributes.value(kSparkleNamespace, name).toString().trimmed();
}

void readEnclosure(QXmlStreamReader &xml, RawItem &raw)
{
    // Taken before skipCurrentElement(), which moves the reader to the enclosure's end and leaves
    // the start tag's attributes behind.
    const QXmlStreamAttributes attributes = xml.attributes();
    raw.hasEnclosure = true;
    raw.url = attributes.value(QStringLiteral("url")).toString().trimmed();
    raw.length = attributes.value(QStringLiteral("length")).toString().trimmed();
    raw.signature = sparkleAttribute(attributes, QStringLiteral("edSignature"));
    raw.os = sparkleAttribute(attributes, QStringLiteral("os"));
    // Older feeds put the versions on the enclosure.
    if (raw.version.isEmpty())
        raw.version = sparkleAttribute(attributes, QStringLiteral("version"));
    // The item's own element wins on either side of the enclosure: a non-empty one before it makes
    // this test fail, and one after it overwrites the value in readItem().
    if (raw.shortVersion.isEmpty())
        raw.shortVersion = sparkleAttribute(attributes, QStringLiteral("shortVersionString"));
    xml.skipCurrentElement();
}

RawItem readItem(QXmlStreamReader &xml)
{
    RawItem raw;
    // Each branch must read its element to the end, or the next call would go down into that
    // element's children and not on to its sibling.
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        const bool sparkle = xml.namespaceUri() == kSparkleNamespace;
        // A title or description from another namespace is skipped, so it cannot replace the plain
        // one.
        const bool plain = xml.namespaceUri().isEmpty();
        if (sparkle && name == u"version")
            raw.version = xml.readElementText().trimmed();
        else if (sparkle && name == u"shortVersionString")
            raw.shortVersion = xml.readElementText().trimmed();
        else if (plain && name == u"title")
            raw.title = xml.readElementText().trimmed();
        else if (plain && name == u"description")
            raw.description = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        else if (plain && name == u"enclosure")
            readEnclosure(xml, raw);
        else
            xml.skipCurrentElement();
    }
    return raw;
}

// The signed statement has a version a line: a version can hold no line break.
bool hasControlCharacter(const QString &text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

std::optional<AppcastItem> usableItem(const RawItem &raw, const QUrl &feedUrl)
{
    if (raw.version.isEmpty() || !raw.hasEnclosure || hasControlCharacter(raw.version) ||
        hasControlCharacter(raw.shortVersion))
        return std::nullopt;
    // An item that names no system is taken as fit for this one.
    if (!raw.os.isEmpty() && raw.os.compare(QLatin1String("linux"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    // A relative url is resolved against the feed's: with the feed at /releases/appcast.xml,
    // "Pellow.zip" becomes /releases/Pellow.zip. An empty one would resolve to the feed itself,
    // hence its own test below.
    const QUrl url = feedUrl.resolved(QUrl(raw.url, QUrl::StrictMode));
    if (raw.url.isEmpty() || !url.isValid() || (url.scheme() != u"https" && url.scheme() != u"http"))
        return std::nullopt;
    bool numeric = false;
    // Empty text, stray letters and a number too large for 64 bits all leave numeric false. The
    // length later limits the download, so it must be positive.
    const qint64 length = raw.length.toLongLong(&numeric);
    if (!numeric || length <= 0 || length > kMaxReleaseBytes)
        return std::nullopt;
    // A character outside base64 fails the decoding and is not skipped over, and the result must
    // have exactly kSignatureBytes bytes.
    const auto signature =
        QByteArray::fromBase64Encoding(raw.signature.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!signature || signature.decoded.size() != kSignatureBytes)
        return std::nullopt;
    return AppcastItem{raw.version,
                       raw.shortVersion.isEmpty() ? raw.version : raw.shortVersion,
                       raw.title,
                       raw.description,
                       url,
                       length,
                       signature.decoded};
}

} // namespace

AppcastReading readAppcast(const QByteArray &xml, const QUrl &feedUrl)
{
    AppcastReading reading;
    QXmlStreamReader reader(xml);
    bool sawRss = false;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (reader.name() == u"rss")
            sawRss = true;
        else if (reader.name() == u"item" && reader.namespaceUri().isEmpty()) {
            // readItem() reads up to the item's end even if the item is then refused, so the loop
            // goes on behind it.
            if (const auto item = usableItem(readItem(reader), feedUrl))
                reading.items.append(*item);
        }
    }
    // XML errors are tested first because a feed that is cut off may already have yielded items;
    // they are cleared below.
    if (reader.hasError())
        reading.error = QStringLiteral("The update feed is not valid XML (line %1: %2).")
                            .arg(reader.lineNumber())
                            .arg(reader.errorString());
    else if (!sawRss)
        reading.error = QStringLiteral("The update feed is not an RSS feed.");
    else if (reading.items.isEmpty())
        reading.error = QStringLiteral("The update feed lists no release for this system.");
    if (!reading.error.isEmpty())
        reading.items.clear();
    return reading;
}

std::optional<AppcastItem> newestItem(const QList<AppcastItem> &items)
{
    std::optional<AppcastItem> newest;
    for (const AppcastItem &item : items) {
        // Strictly greater, so the first of several items with equal versions is kept. An empty
        // list gives nullopt.
        if (!newest || compareVersions(item.version, newest->version) > 0)
            newest = item;
    }
    return newest;
}

} // namespace pellow
