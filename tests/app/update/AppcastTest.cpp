/*
 * Feeds hand-written XML to readAppcast and checks which items survive, how their fields are
 * converted and which error a useless feed gives. It then checks how newestItem picks among parsed
 * items, and that verifyEd25519 refuses malformed input. These are plain function calls on data in
 * memory, so no server, clock or event loop is involved.
 */
#include "app/update/Appcast.h"
#include "core/Ed25519.h"

#include <gtest/gtest.h>

using namespace pellow;

namespace {

// Passed as the feed's own address, against which relative package addresses are resolved.
const QUrl kFeed(QStringLiteral("https://updates.example.org/pellow/appcast.xml"));
// Has the right length for an Ed25519 signature but signs nothing. Items carrying it are accepted,
// which shows that reading a feed checks a signature's form and leaves verification to the
// download.
const QByteArray kSignature = QByteArray(64, 's').toBase64();

// Wraps one item in a valid feed. The version is passed as a whole element so that a case can
// leave it out entirely.
QByteArray feedWithItem(const QByteArray &enclosureAttributes,
                        const QByteArray &version = "<sparkle:version>2.0</sparkle:version>")
{
    return "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>"
           "<item>" +
           version + "<enclosure " + enclosureAttributes + "/></item></channel></rss>";
}

} // namespace

TEST(Appcast, leavesOutItemsItCannotUse)
{
    struct Case {
        const char *name;
        QByteArray attributes;
        QByteArray version;
        bool usable;
    };
    const QByteArray signature = "sparkle:edSignature=\"" + kSignature + "\"";
    const QByteArray version = "<sparkle:version>2.0</sparkle:version>";
    // Each unusable row departs from "complete" in one respect, so a failure points at a single
    // rule. The short signature is well-formed base64, but eight characters cannot hold 64 bytes.
    // The huge length is a proper number that is refused for its size, and the file address is
    // refused although its length and signature are in order.
    const Case cases[] = {
        {"complete", "url=\"https://a.example/p.deb\" length=\"10\" " + signature, version, true},
        {"linuxOnly", "url=\"https://a.example/p.deb\" length=\"10\" sparkle:os=\"linux\" " + signature, version, true},
        {"noVersion", "url=\"https://a.example/p.deb\" length=\"10\" " + signature, "", false},
        {"otherSystem", "url=\"https://a.example/p.deb\" length=\"10\" sparkle:os=\"windows\" " + signature, version,
         false},
        {"noSignature", "url=\"https://a.example/p.deb\" length=\"10\"", version, false},
        {"shortSignature", "url=\"https://a.example/p.deb\" length=\"10\" sparkle:edSignature=\"c2hvcnQ=\"", version,
         false},
        {"signatureNotBase64", "url=\"https://a.example/p.deb\" length=\"10\" sparkle:edSignature=\"!!\"", version,
         false},
        {"noLength", "url=\"https://a.example/p.deb\" " + signature, version, false},
        {"zeroLength", "url=\"https://a.example/p.deb\" length=\"0\" " + signature, version, false},
        {"hugeLength", "url=\"https://a.example/p.deb\" length=\"999999999999\" " + signature, version, false},
        {"notANumber", "url=\"https://a.example/p.deb\" length=\"ten\" " + signature, version, false},
        {"fileAddress", "url=\"file:///etc/passwd\" length=\"10\" " + signature, version, false},
        {"noAddress", "length=\"10\" " + signature, version, false},
    };
    for (const Case &c : cases) {
        const AppcastReading reading = readAppcast(feedWithItem(c.attributes, c.version), kFeed);
        EXPECT_EQ(reading.items.size(), c.usable ? 1 : 0) << c.name;
        // When the only item is left out, the reading must carry an error as well, so the caller
        // can tell this from a feed that was read successfully.
        EXPECT_EQ(reading.error.isEmpty(), c.usable) << c.name << ": " << reading.error.toStdString();
    }
}

TEST(Appcast, readsTheFieldsAndResolvesARelativeAddress)
{
    // The version and the short version differ on purpose, so that swapping the two fields would
    // be noticed.
    const QByteArray xml =
        "<rss xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel><item>"
        "<title> Pellow 2 </title><sparkle:version>200</sparkle:version>"
        "<sparkle:shortVersionString>2.0</sparkle:shortVersionString>"
        "<description><![CDATA[<b>New</b>]]></description>"
        "<enclosure url=\"files/pellow_2.0.deb\" length=\"1234\" sparkle:edSignature=\"" +
        kSignature +
        "\"/>"
        "</item></channel></rss>";
    const AppcastReading reading = readAppcast(xml, kFeed);
    ASSERT_EQ(reading.items.size(), 1);
    const AppcastItem &item = reading.items.first();
    EXPECT_EQ(item.version, "200");
    EXPECT_EQ(item.shortVersion, "2.0");
    // The spaces around the title in the feed are trimmed.
    EXPECT_EQ(item.title, "Pellow 2");
    EXPECT_EQ(item.releaseNotes, "<b>New</b>");
    // The relative address replaces the last segment of the feed's address, so
    // files/pellow_2.0.deb takes the place of appcast.xml under /pellow/.
    EXPECT_EQ(item.url, QUrl(QStringLiteral("https://updates.example.org/pellow/files/pellow_2.0.deb")));
    EXPECT_EQ(item.length, 1234);
    // Stored as the 64 raw bytes, already decoded from base64.
    EXPECT_EQ(item.signature, QByteArray(64, 's'));
}

TEST(Appcast, aFeedThatIsNoAppcastCannotBeUsed)
{
    struct Case {
        const char *name;
        QByteArray xml;
        const char *error;
    };
    // The html row is well-formed XML with the wrong root element, so it gets a different error
    // from broken XML. Chopping 10 characters from the cut feed leaves it ending in "</chan",
    // after an item element that is itself closed.
    const Case cases[] = {
        {"empty", "", "not valid XML"},
        {"html", "<html><body>Moved</body></html>", "not an RSS feed"},
        {"cutShort", feedWithItem("url=\"https://a.example/p.deb\"").chopped(10), "not valid XML"},
        {"noItems", "<rss><channel><title>Pellow</title></channel></rss>", "lists no release"},
    };
    for (const Case &c : cases) {
        const AppcastReading reading = readAppcast(c.xml, kFeed);
        EXPECT_TRUE(reading.items.isEmpty()) << c.name;
        EXPECT_TRUE(reading.error.contains(QString::fromUtf8(c.error)))
            << c.name << ": " << reading.error.toStdString();
    }
}

TEST(Appcast, newestItemIsTheHighestVersionAndTheFirstOfEquals)
{
    const auto item = [](const char *version, const char *title) {
        // The fields are filled by position, so a change to their order in AppcastItem has to be
        // followed here.
        return AppcastItem{QString::fromUtf8(version), {}, QString::fromUtf8(title), {}, {}, 1, {}};
    };
    EXPECT_FALSE(newestItem({}).has_value());
    // Numeric comparison puts 1.10 above 1.9; comparing as text would pick "c".
    EXPECT_EQ(newestItem({item("1.2", "a"), item("1.10", "b"), item("1.9", "c")})->title, "b");
    // 2.0 and 2.0.0 are equal, and a later item replaces an earlier one only if it is strictly
    // newer.
    EXPECT_EQ(newestItem({item("2.0", "first"), item("2.0.0", "second")})->title, "first");
}

TEST(Ed25519, malformedInputNeverVerifies)
{
    const QByteArray key(kEd25519PublicKeyBytes, 'k');
    const QByteArray signature(64, 's');
    EXPECT_FALSE(verifyEd25519("message", signature, key.left(31)));
    EXPECT_FALSE(verifyEd25519("message", signature.left(63), key));
    // Both sizes are right here, so the refusal has to come from something other than the length
    // checks.
    EXPECT_FALSE(verifyEd25519("message", signature, key));
    EXPECT_FALSE(verifyEd25519("message", {}, {}));
}
