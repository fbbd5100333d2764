// The update feed as the server sends it, and the version texts in it.
#include "FuzzSupport.h"
#include "app/update/Appcast.h"
#include "app/update/VersionOrder.h"

using namespace pellow;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray xml = fuzz::bytes(data, size);
    const AppcastReading reading = readAppcast(xml, QUrl(QStringLiteral("https://updates.pellow.invalid/appcast.xml")));
    // Exactly one of the two is filled: a feed gives either an error or at least one item.
    require(reading.error.isEmpty() != reading.items.isEmpty());
    for (const AppcastItem &item : reading.items) {
        require(!item.version.isEmpty() && item.length > 0 && item.length <= kMaxReleaseBytes);
        require(item.signature.size() == 64);
        require(item.url.scheme() == u"https" || item.url.scheme() == u"http");
        require(compareVersions(item.version, item.version) == 0);
    }
    // The chosen item may tie with others in version but must not be older than any.
    if (const std::optional<AppcastItem> newest = newestItem(reading.items))
        for (const AppcastItem &item : reading.items)
            require(compareVersions(newest->version, item.version) >= 0);

    // The input as two version texts, split at its first line feed.
    const QString text = QString::fromUtf8(xml);
    // For example "1.2\n1.3" compares "1.2" with "1.3"; without a line feed the second text is
    // null, and later line feeds stay in it.
    const qsizetype cut = text.indexOf(u'\n');
    const QString a = cut < 0 ? text : text.left(cut);
    const QString b = cut < 0 ? QString() : text.mid(cut + 1);
    const int ab = compareVersions(a, b);
    const int ba = compareVersions(b, a);
    // Swapping the arguments must flip the sign and keep equality; the sizes of the results may
    // differ.
    require((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0));
    return 0;
}
