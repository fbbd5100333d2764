/*
 * Checks how peer records are written, read, matched and merged, and how PeerRegistry keeps its
 * saved peer apart from the devices it has discovered. Tables feed the free functions directly.
 * The fixture's tests drive a registry on a temporary preference file and a virtual clock, and
 * read the outcome from its lists, the stored JSON, its signals and the log. Discovery and
 * reachability news reaches the preferences after a delay, so tests move the clock before they
 * look at the stored list.
 */
#include "PeerPrinters.h"
#include "PeerTestSupport.h"
#include "peer/NetworkDeviceJson.h"
#include "peer/PeerRecords.h"
#include "peer/PeerRegistry.h"
#include "support/CaseName.h"
#include "support/LogCapture.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace pellow;
using namespace pellow::test;

namespace {

const QString kLocalIdentity = QStringLiteral("AAAAAA11222233334444555566667777");
// The first six characters, 3F9A0C, are the short identity, which many tests use for the same
// computer.
const QString kPeerIdentity = QStringLiteral("3F9A0C11222233334444555566667777");
// Stands for a device known by its Bluetooth peripheral id instead of an identity; deviceFromBle()
// gives such an id to a name it cannot take apart.
const QString kUuid = QStringLiteral("1E2D3C4B-5A69-7887-96A5-B4C3D2E1F000");
// Dates in the JSON are seconds from this moment, so 1.5 means 1500 ms after it and a negative
// number a time before it.
const QDateTime kReference(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

NetworkDevice device(const QString &id, const QString &name, std::optional<QString> host = {},
                     std::optional<int> port = {}, bool active = false, std::optional<QDateTime> reachable = {})
{
    // The last update is fixed at 100 seconds, so a test can tell whether a call replaced it with
    // its own time.
    return {id, name, std::move(host), port, kReference.addSecs(100), active, std::move(reachable)};
}

class RegistryTest : public testing::Test {
protected:
    // The registry already exists when this runs. That works because it looks the identity up in
    // the preferences when asked, which the test that changes the value later relies on.
    RegistryTest() { prefs().setValue(PreferenceKeys::peerIdentityID, kLocalIdentity); }
    Preferences &prefs() { return *temp.preferences; }
    QDateTime now() const { return clock.wallNow(); }
    void store(const QByteArray &json) { prefs().setValue(PreferenceKeys::networkDevices, json); }
    // The fallback is not JSON, so a missing value cannot pass for an empty list.
    QByteArray stored() { return prefs().dataValue(PreferenceKeys::networkDevices).value_or("(none)"); }

    VirtualClock clock;
    TempPreferences temp;
    FakeComputerName names;
    // Comes after the preferences, clock and names that it uses, and is therefore destroyed before
    // them. It needs them until then, since its destructor may still write a due list.
    PeerRegistry registry{prefs(), clock, names};
    LogCapture logs;
};

TEST(NetworkDeviceJsonForm, writesTheKeysAndLeavesOutWhatIsEmpty)
{
    // One record with all the unkeyed fields and one with just the required ones. The dates lie on
    // both sides of the reference and include a fraction of a second.
    const NetworkDevice full{
        "3F9A0C", "Studio", "192.0.2.7", 50123, kReference.addMSecs(1500), true, kReference.addSecs(-10)};
    const NetworkDevice bare{"BARE", "Mac", {}, {}, kReference, false, {}};
    const QJsonArray array = QJsonDocument::fromJson(encodeNetworkDevices({full, bare})).array();
    EXPECT_EQ(array.at(0).toObject(), (QJsonObject{{"id", "3F9A0C"},
                                                   {"name", "Studio"},
                                                   {"host", "192.0.2.7"},
                                                   {"port", 50123},
                                                   {"lastUpdated", 1.5},
                                                   {"isActive", true},
                                                   {"lastReachableAt", -10.0}}));
    // Missing values leave no key at all, not even a null.
    EXPECT_EQ(array.at(1).toObject(),
              (QJsonObject{{"id", "BARE"}, {"name", "Mac"}, {"lastUpdated", 0}, {"isActive", false}}));
    EXPECT_TRUE(array.at(0).toObject().value("port").isDouble());

    // Reading back must give equal records, so the milliseconds and the missing fields have to
    // survive the trip.
    const auto decoded = decodeNetworkDevices(encodeNetworkDevices({full, bare}));
    ASSERT_TRUE(std::holds_alternative<QList<NetworkDevice>>(decoded));
    EXPECT_EQ(std::get<QList<NetworkDevice>>(decoded), (QList<NetworkDevice>{full, bare}));
}

// The key fields come on top of the old ones, which keep their form, so an
// older Pellow still reads the record (it passes over keys it does not know).
TEST(NetworkDeviceJsonForm, aKeyedPeerAddsItsFieldsBesideTheOldOnes)
{
    NetworkDevice keyed{"3F9A0C", "Studio", "192.0.2.7", 50123, kReference, true, kReference};
    keyed.publicKey = QByteArray(32, '\x11');
    keyed.keyPinnedAt = kReference.addSecs(5);
    keyed.keyPinnedAtFirstAnswer = true;
    // Too large for 32 bits but well below 2^53, so a JSON number, which is a double, holds it
    // exactly.
    keyed.lastCounter = 1766100000123;
    const QJsonObject object = QJsonDocument::fromJson(encodeNetworkDevices({keyed})).array().at(0).toObject();
    EXPECT_EQ(object, (QJsonObject{{"id", "3F9A0C"},
                                   {"name", "Studio"},
                                   {"host", "192.0.2.7"},
                                   {"port", 50123},
                                   {"lastUpdated", 0},
                                   {"isActive", true},
                                   {"lastReachableAt", 0},
                                   {"publicKey", QString::fromLatin1(QByteArray(32, '\x11').toBase64())},
                                   {"keyPinnedAt", 5},
                                   {"keyPinnedAtFirstAnswer", true},
                                   {"lastCounter", 1766100000123.0}}));
    const auto decoded = decodeNetworkDevices(encodeNetworkDevices({keyed}));
    ASSERT_TRUE(std::holds_alternative<QList<NetworkDevice>>(decoded));
    EXPECT_EQ(std::get<QList<NetworkDevice>>(decoded), QList<NetworkDevice>{keyed});

    // Each piece completes an entry that would otherwise be valid: a key that is not 32 bytes, a
    // negative counter and a date given as text. The decoder answers with an error string instead
    // of a list.
    for (const char *broken : {R"("publicKey":"short")", R"("lastCounter":-1)", R"("keyPinnedAt":"now")"}) {
        const QByteArray json = QByteArray(R"([{"id":"X","name":"N","lastUpdated":0,"isActive":true,)") + broken + "}]";
        EXPECT_TRUE(std::holds_alternative<QString>(decodeNetworkDevices(json))) << broken;
    }
}

TEST(NetworkDeviceJsonForm, readsIgnoringOtherKeysAndNullOptionals)
{
    // The null host reads as a missing one, the unknown key is passed over, and 2.25 seconds
    // become 2250 ms.
    const auto decoded = decodeNetworkDevices(
        R"([{"id":"X","name":"N","lastUpdated":2.25,"isActive":true,"host":null,"extra":[1],"port":7}])");
    ASSERT_TRUE(std::holds_alternative<QList<NetworkDevice>>(decoded));
    const NetworkDevice expected{"X", "N", {}, 7, kReference.addMSecs(2250), true, {}};
    EXPECT_EQ(std::get<QList<NetworkDevice>>(decoded), QList<NetworkDevice>{expected});
}

TEST(NetworkDeviceJsonForm, anyBrokenEntryMakesTheListUnreadable)
{
    const char *good = R"({"id":"X","name":"N","lastUpdated":0,"isActive":true})";
    // The first four each lack one required field. Then come wrong types, a port that is not a
    // whole number, one above 65535, a host that is a number, and an entry that is no object.
    const char *broken[] = {
        R"({"name":"N","lastUpdated":0,"isActive":true})",
        R"({"id":"X","lastUpdated":0,"isActive":true})",
        R"({"id":"X","name":"N","isActive":true})",
        R"({"id":"X","name":"N","lastUpdated":0})",
        R"({"id":"X","name":"N","lastUpdated":0,"isActive":1})",
        R"({"id":7,"name":"N","lastUpdated":0,"isActive":true})",
        R"({"id":"X","name":"N","lastUpdated":"yesterday","isActive":true})",
        R"({"id":"X","name":"N","lastUpdated":0,"isActive":true,"port":1.5})",
        R"({"id":"X","name":"N","lastUpdated":0,"isActive":true,"port":70000})",
        R"({"id":"X","name":"N","lastUpdated":0,"isActive":true,"host":5})",
        R"("text")",
    };
    for (const char *entry : broken) {
        // The good entry stands first, so the test also shows that nothing readable is returned
        // from a list with one bad entry.
        const QByteArray json = QByteArray("[") + good + "," + entry + "]";
        EXPECT_TRUE(std::holds_alternative<QString>(decodeNetworkDevices(json))) << entry;
    }
    // Valid JSON, but the outermost value has to be an array. The next input is not even complete
    // JSON.
    EXPECT_TRUE(std::holds_alternative<QString>(decodeNetworkDevices("{}")));
    EXPECT_TRUE(std::holds_alternative<QString>(decodeNetworkDevices("[")));
}

// A stored list and what loading must leave of it. savedBack tells whether the cleaned list is
// written to the preferences, which happens when an entry was dropped.
struct LoadCase {
    const char *name;
    QByteArray json;
    QStringList keptIds;
    bool savedBack;
};

class LoadCleaning : public RegistryTest, public testing::WithParamInterface<LoadCase> {};

TEST_P(LoadCleaning, dropsOnlyUnreachableLeftovers)
{
    const LoadCase &c = GetParam();
    store(c.json);
    registry.loadNetworkDevices();
    QStringList ids;
    for (const NetworkDevice &d : registry.networkDevices())
        ids.append(d.id);
    EXPECT_EQ(ids, c.keptIds);
    if (c.savedBack) {
        // Index 0 is the list; index 1 would be the error text.
        EXPECT_EQ(decodeNetworkDevices(stored()).index(), 0u);
    }
    // Holds in both directions: a dropped entry must change the stored bytes, and a list with
    // nothing to drop must keep them exactly.
    EXPECT_EQ(stored() == c.json, !c.savedBack);
    EXPECT_TRUE(logs.messages("NetworkService", log::Level::Error).isEmpty());
}

// An extra field goes in behind isActive and brings its own leading comma.
QByteArray entry(const QString &id, const QString &name, const char *extra = "")
{
    return QStringLiteral(R"({"id":"%1","name":"%2","lastUpdated":10,"isActive":false%3})")
        .arg(id, name, QString::fromUtf8(extra))
        .toUtf8();
}

// An entry is dropped when its id is a UUID or just repeats its name and it has no host, port or
// last reachable date. Any one of these three keeps the UUID entry, and a short identity stays
// even without them. In the last case B, UUID, A becomes B, A: the order of the rest is unchanged.
INSTANTIATE_TEST_SUITE_P(
    Lists, LoadCleaning,
    testing::Values(
        LoadCase{"uuidLeftover", "[" + entry(kUuid, "Mac") + "]", {}, true},
        LoadCase{"shortIdentityKept", "[" + entry("3F9A0C", "Mac") + "]", {"3F9A0C"}, false},
        LoadCase{
            "nameAsIdDropped", "[" + entry("Studio", "Studio") + "," + entry("3F9A0C", "Mac") + "]", {"3F9A0C"}, true},
        LoadCase{"uuidWithHostKept", "[" + entry(kUuid, "Mac", R"(,"host":"192.0.2.1")") + "]", {kUuid}, false},
        LoadCase{"uuidWithPortKept", "[" + entry(kUuid, "Mac", R"(,"port":1)") + "]", {kUuid}, false},
        LoadCase{"uuidSeenKept", "[" + entry(kUuid, "Mac", R"(,"lastReachableAt":5)") + "]", {kUuid}, false},
        LoadCase{"orderKept",
                 "[" + entry("B", "Mac") + "," + entry(kUuid, "x") + "," + entry("A", "Mac") + "]",
                 {"B", "A"},
                 true}),
    pellow::test::CaseName());

TEST_F(RegistryTest, unreadableListIsLoggedAndLeftAlone)
{
    // Renaming one required field is enough to make the entry, and with it the whole list,
    // unreadable.
    const QByteArray broken = "[" + entry("3F9A0C", "Mac").replace("\"isActive\":false", "\"x\":0") + "]";
    store(broken);
    registry.loadNetworkDevices();
    EXPECT_TRUE(registry.networkDevices().isEmpty());
    // The registry goes on with an empty list in memory but must not write that over the stored
    // bytes.
    EXPECT_EQ(stored(), broken);
    const QStringList errors = logs.messages("NetworkService", log::Level::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith("Failed to load network devices: ")) << errors.first().toStdString();
}

TEST(PeerRecordNames, shouldAdoptName)
{
    struct Case {
        const char *storedId;
        const char *storedName;
        const char *newName;
        bool adopt;
    };
    // "Mac", "Unknown" and a name equal to the id are placeholders that give way to what arrives,
    // even to the id. A real name such as Studio yields to another real name but not to the id,
    // also when blanks surround it. A blank name is not adopted even over a placeholder.
    const Case cases[] = {
        {"3F9A0C", "Mac", "Studio", true},       {"3F9A0C", "Unknown", "Studio", true},
        {"3F9A0C", "3F9A0C", "Studio", true},    {"3F9A0C", "Mac", "3F9A0C", true},
        {"3F9A0C", "Studio", "Office", true},    {"3F9A0C", "Studio", "3F9A0C", false},
        {"3F9A0C", "Studio", " 3F9A0C ", false}, {"3F9A0C", "Mac", "  ", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shouldAdoptName(device(c.storedId, c.storedName), QString::fromUtf8(c.newName)), c.adopt)
            << c.storedName << " <- " << c.newName;
}

TEST(PeerRecordMerge, foldsNewsIntoTheStoredRecord)
{
    // The three times differ from each other and from the 100 seconds that device() sets, so an
    // expected date shows where it was taken from.
    const QDateTime now = kReference.addSecs(1000);
    const QDateTime seen = kReference.addSecs(900);
    const QDateTime earlier = kReference.addSecs(50);
    struct Case {
        const char *name;
        NetworkDevice stored;
        NetworkDevice newer;
        NetworkDevice expected;
    };
    // The stored id stays A throughout, and the last update becomes the time passed in. Active
    // news brings its name, address and date; without an address the old one stays, and without a
    // date the current time is used. Inactive news switches the record off but keeps the earlier
    // date unless it has one of its own. The names "A", which repeats the id, and "" do not
    // replace Studio.
    const Case cases[] = {
        {"activeTakesEverything",
         device("A", "Mac", "192.0.2.1", 1, false, {}),
         device("B", " Studio", "192.0.2.2", 2, true, seen),
         {"A", " Studio", "192.0.2.2", 2, now, true, seen}},
        {"activeWithoutDateIsNow",
         device("A", "Mac", "192.0.2.1", 1),
         device("A", "Mac", {}, {}, true, {}),
         {"A", "Mac", "192.0.2.1", 1, now, true, now}},
        {"inactiveKeepsDate",
         device("A", "Studio", {}, {}, true, earlier),
         device("A", "A", {}, {}, false, {}),
         {"A", "Studio", {}, {}, now, false, earlier}},
        {"inactiveWithDate",
         device("A", "Studio", {}, {}, true, earlier),
         device("A", "", {}, {}, false, seen),
         {"A", "Studio", {}, {}, now, false, seen}},
    };
    for (const Case &c : cases) {
        // merge() changes its first argument, so it gets a copy of the case's record.
        NetworkDevice stored = c.stored;
        merge(stored, c.newer, now);
        EXPECT_EQ(stored, c.expected) << c.name;
    }
}

TEST(PeerRecordMatching, isSamePeer)
{
    // The first argument is the saved record, and the two sides are not equal: the rules for
    // matching by name look at the saved record's id and address.
    struct Case {
        const char *name;
        NetworkDevice saved;
        NetworkDevice other;
        bool same;
    };
    // Ids match when they are equal or share a short identity, without regard to dashes and case:
    // "3f-9a0c99" gives 3F9A0C. Failing that, an equal name is enough if the saved record has no
    // host or port and its id is a UUID or a copy of its name. CCCCCC is an identity of its own,
    // so the name Studio does not make it BBBBBB.
    const Case cases[] = {
        {"sameId", device("X1", "A"), device("X1", "B"), true},
        {"sameShortIdentity", device("3F9A0C", "A"), device(kPeerIdentity, "B"), true},
        {"shortIdentityIgnoresDashesAndCase", device("3f-9a0c99", "A"), device("3F9A0C", "B"), true},
        {"differentNames", device(kUuid, "Studio"), device("BBBBBB", "Office"), false},
        {"placeholderName", device("Studio", "Studio"), device("BBBBBB", "Studio"), true},
        {"savedHasHost", device(kUuid, "Studio", "192.0.2.1"), device("BBBBBB", "Studio"), false},
        {"savedHasPort", device(kUuid, "Studio", {}, 5), device("BBBBBB", "Studio"), false},
        {"uuidSaved", device(kUuid, "Studio"), device("BBBBBB", "Studio"), true},
        {"otherKindSaved", device("CCCCCC", "Studio"), device("BBBBBB", "Studio"), false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(isSamePeer(c.saved, c.other), c.same) << c.name;
}

TEST(PeerRecordSources, fromBonjour)
{
    const QDateTime now = kReference.addSecs(5);
    using Txt = std::optional<QMap<QString, QByteArray>>;
    struct Case {
        const char *service;
        Txt txt;
        const char *id;
        const char *name;
    };
    // The TXT values come first: a full id, and a name with its blanks trimmed. Without them the
    // service name is taken apart, so "Pellow-3f9a0c-Office" gives 3F9A0C and Office. A blank id
    // and a name that is not valid UTF-8 count as missing, which leaves the short identity and
    // "Mac". A service of another form is used whole for both.
    const Case cases[] = {
        {"Pellow-3F9A0C", Txt{{{"id", kPeerIdentity.toUtf8()}, {"name", " Studio "}}},
         "3F9A0C11222233334444555566667777", "Studio"},
        {"Pellow-3f9a0c-Office", std::nullopt, "3F9A0C", "Office"},
        {"Pellow-3f9a0c", Txt{{{"id", "  "}, {"name", "\xff"}}}, "3F9A0C", "Mac"},
        {"Printer", Txt{QMap<QString, QByteArray>{}}, "Printer", "Printer"},
    };
    for (const Case &c : cases) {
        const NetworkDevice d = deviceFromBonjour(QString::fromUtf8(c.service), c.txt, "192.0.2.9", 4000, now);
        // A resolved service counts as seen, so the record is active and both dates are the given
        // time.
        EXPECT_EQ(d, (NetworkDevice{c.id, c.name, "192.0.2.9", 4000, now, true, now})) << c.service;
    }
}

TEST(PeerRecordSources, fromBle)
{
    const QDateTime now = kReference.addSecs(5);
    const QString peripheral = QStringLiteral("1e2d3c4b-5a69-7887-96a5-b4c3d2e1f000");
    // Bluetooth tells no host or port, so both stay empty. The name is trimmed before it is taken
    // apart.
    EXPECT_EQ(deviceFromBle(QStringLiteral(" Pellow-3f9a0c-Studio "), peripheral, kLocalIdentity, now),
              (NetworkDevice{"3F9A0C", "Studio", {}, {}, now, true, now}));
    // There is no identity in this name, so the peripheral id takes its place, in upper case.
    EXPECT_EQ(deviceFromBle(QStringLiteral("Keyboard"), peripheral, kLocalIdentity, now),
              (NetworkDevice{kUuid, "Keyboard", {}, {}, now, true, now}));
    // AAAAAA is the short form of the local identity: a computer must not find itself as a peer.
    EXPECT_EQ(deviceFromBle(QStringLiteral("Pellow-AAAAAA-Me"), peripheral, kLocalIdentity, now), std::nullopt);
    // Without a usable name there is no record, even though the peripheral id is known.
    EXPECT_EQ(deviceFromBle(QStringLiteral("  "), peripheral, kLocalIdentity, now), std::nullopt);
    EXPECT_EQ(deviceFromBle(std::nullopt, peripheral, kLocalIdentity, now), std::nullopt);
}

TEST_F(RegistryTest, localIdentityIsCreatedOnceAndKeptAsStored)
{
    // Takes away the identity that the fixture set, so the registry has to create one.
    prefs().remove(PreferenceKeys::peerIdentityID);
    const QString created = registry.localIdentity();
    EXPECT_TRUE(QRegularExpression("\\A[0-9A-F]{32}\\z").match(created).hasMatch()) << created.toStdString();
    EXPECT_EQ(prefs().stringValue(PreferenceKeys::peerIdentityID), created);
    // The second call returns the stored value. A fresh identity at each call would make this
    // computer a stranger to its peer.
    EXPECT_EQ(registry.localIdentity(), created);

    prefs().setValue(PreferenceKeys::peerIdentityID, QStringLiteral(" ABC "));
    // A stored value is returned as it is, with its blanks and its unusual length. One made of
    // blanks alone counts as missing and is replaced by a new one of 32 characters.
    EXPECT_EQ(registry.localIdentity(), QStringLiteral(" ABC "));
    prefs().setValue(PreferenceKeys::peerIdentityID, QStringLiteral("   "));
    EXPECT_EQ(registry.localIdentity().size(), 32);
}

TEST_F(RegistryTest, localDisplayNameFallsBackToHostNameThenMac)
{
    // Columns are the localized name, the host name and the expected result. Both sources are
    // trimmed first, so one blank falls through to the next in line just as an empty string does.
    const std::tuple<const char *, const char *, const char *> cases[] = {
        {" Studio ", "studio", "Studio"}, {"", " studio\n", "studio"}, {" ", "", "Mac"}, {"", "", "Mac"}};
    for (const auto &[localized, host, expected] : cases) {
        // Changed after the registry was built, so the name has to be looked up at each call.
        names.localized = QString::fromUtf8(localized);
        names.host = QString::fromUtf8(host);
        EXPECT_EQ(registry.localDisplayName(), QString::fromUtf8(expected));
    }
}

TEST_F(RegistryTest, reachableForStrictlyLessThanFortyFiveSeconds)
{
    EXPECT_FALSE(registry.isPeerReachable());
    registry.setPeer(device("3F9A0C", "Studio"));
    // Saved, but never seen: without a date the peer is not reachable.
    EXPECT_FALSE(registry.isPeerReachable());
    registry.updateReachability("3F9A0C", true, true);
    // 44.9 seconds after the update the peer still counts; another 0.1 makes exactly 45, which no
    // longer does.
    clock.advance(std::chrono::milliseconds(44900));
    EXPECT_TRUE(registry.isPeerReachable());
    clock.advance(std::chrono::milliseconds(100));
    EXPECT_FALSE(registry.isPeerReachable());

    registry.setPeer(device("3F9A0C", "Studio", {}, {}, true, now().addSecs(30)));
    EXPECT_TRUE(registry.isPeerReachable()) << "a date in the future counts";
    // The date is fresh, but an inactive record is not reachable whatever its date says.
    registry.setPeer(device("3F9A0C", "Studio", {}, {}, false, now()));
    EXPECT_FALSE(registry.isPeerReachable());
}

TEST_F(RegistryTest, updateReachabilityMatchesSavedByShortIdentityAndDiscoveredExactly)
{
    // Two discovered devices with the same first six characters, so matching them by short
    // identity would hit both.
    registry.recordDiscoveredDevice(device(kPeerIdentity, "Studio", "192.0.2.1", 5, true, now()));
    registry.recordDiscoveredDevice(device("3F9A0C99", "Other", {}, {}, true, now()));
    registry.setPeer(device("3F9A0C", "Studio", "192.0.2.1", 5, true, now()));
    // Moves time on so that the new last update differs from the one in the records.
    clock.advance(std::chrono::seconds(2));

    registry.updateReachability(kPeerIdentity, false, true);
    const NetworkDevice saved = registry.networkDevices().first();
    // The full identity found the saved record by its short one. Losing the peer clears the
    // reachable date but keeps the address, and the id stays as it was saved.
    EXPECT_EQ(saved, (NetworkDevice{"3F9A0C", "Studio", "192.0.2.1", 5, now(), false, {}}));
    EXPECT_FALSE(registry.discoveredNetworkDevices().at(0).isActive);
    EXPECT_TRUE(registry.discoveredNetworkDevices().at(1).isActive);
    // The list in memory changes at once; the stored one follows when the delay has passed.
    clock.advance(PeerRegistry::reachabilitySaveDelay);
    EXPECT_EQ(decodeNetworkDevices(stored()), (std::variant<QList<NetworkDevice>, QString>(QList{saved})));
}

TEST_F(RegistryTest, bonjourRecordGivesTheSavedPeerItsFullIdentityHostAndPort)
{
    // Known by its short identity and a placeholder name, with no address: the least that a saved
    // peer may consist of.
    registry.setPeer(device("3F9A0C", "Mac", {}, {}, false, {}));
    const NetworkDevice found = deviceFromBonjour(
        "Pellow-3F9A0C", QMap<QString, QByteArray>{{"id", kPeerIdentity.toUtf8()}, {"name", "Studio"}}, "192.0.2.4",
        4100, now());
    registry.recordDiscoveredDevice(found);
    // The discovered record replaces id, name, host and port together, so both lists now hold the
    // same record.
    EXPECT_EQ(registry.networkDevices(), QList{found});
    EXPECT_EQ(registry.discoveredNetworkDevices(), QList{found});
    // The saved peer is not offered for choosing again.
    EXPECT_TRUE(registry.discoverablePeers().isEmpty());
    clock.advance(PeerRegistry::reachabilitySaveDelay);
    EXPECT_EQ(decodeNetworkDevices(stored()), (std::variant<QList<NetworkDevice>, QString>(QList{found})));
}

TEST_F(RegistryTest, reachabilityWritesAreGatheredAndNotLost)
{
    registry.setPeer(device("3F9A0C", "Studio"));
    int writes = 0;
    // Counts writes of the device list and no other preference.
    QObject::connect(&prefs(), &Preferences::changed,
                     [&writes](const QString &key) { writes += key == PreferenceKeys::networkDevices; });
    for (int i = 0; i < 5; ++i) {
        // The state alternates, so no update merely repeats the one before it.
        registry.updateReachability("3F9A0C", i % 2 == 0, true);
        clock.advance(std::chrono::milliseconds(100));
    }
    // Five updates 100 ms apart take half a second without a write. Another half second brings
    // one, and it holds the state after the last update.
    EXPECT_EQ(writes, 0);
    clock.advance(std::chrono::milliseconds(500));
    EXPECT_EQ(writes, 1);
    EXPECT_EQ(stored(), encodeNetworkDevices(registry.networkDevices()));

    auto other = std::make_unique<PeerRegistry>(prefs(), clock, names);
    other->setNetworkDevices(registry.networkDevices());
    other->updateReachability("3F9A0C", true, true);
    const QByteArray due = encodeNetworkDevices(other->networkDevices());
    // Makes sure that the write is still waiting. Otherwise the check after the reset would prove
    // nothing about the destructor.
    EXPECT_NE(stored(), due);
    other.reset();
    EXPECT_EQ(stored(), due) << "a registry writes what is due when it goes";
}

TEST_F(RegistryTest, replacementKeepsSavedAddressAndDateWhereTheRecordHasNone)
{
    registry.setPeer(device("3F9A0C", "Mac", "192.0.2.1", 9, false, kReference));
    // Same computer by its short identity, but found without an address and not active, as a
    // Bluetooth record can be.
    const NetworkDevice ble{kPeerIdentity, "Studio", {}, {}, now(), false, {}};
    registry.recordDiscoveredDevice(ble);
    // The full id, the name and the update time are new, while host, port and reachable date are
    // carried over from the saved record.
    EXPECT_EQ(registry.networkDevices(),
              (QList<NetworkDevice>{{kPeerIdentity, "Studio", "192.0.2.1", 9, now(), false, kReference}}));

    // Here the match is by name, since the saved id is a UUID without an address. The record is
    // active but undated, so it gets the current time.
    registry.setPeer(device(kUuid, "Studio"));
    const NetworkDevice seen{"BBBBBB", "Studio", {}, {}, now(), true, {}};
    registry.recordDiscoveredDevice(seen);
    EXPECT_EQ(registry.networkDevices(), (QList<NetworkDevice>{{"BBBBBB", "Studio", {}, {}, now(), true, now()}}));
}

TEST_F(RegistryTest, namesOfTheSavedPeerFollowTheRules)
{
    registry.setPeer(device("3F9A0C", "Mac"));
    registry.recordDiscoveredDevice(device("3F9A0C", "Studio", {}, {}, true, now()));
    EXPECT_EQ(registry.networkDevices().first().name, QStringLiteral("Studio"));

    // The id in place of a name says less than Studio, so the name learned before stays.
    registry.recordDiscoveredDevice(device("3F9A0C", "3F9A0C", {}, {}, true, now()));
    EXPECT_EQ(registry.networkDevices().first().name, QStringLiteral("Studio"));
}

// Turns a copy of the saved peer's record into one that someone else might publish under the same
// id.
struct ForeignRecordCase {
    const char *name;
    std::function<void(NetworkDevice &)> change;
    friend void PrintTo(const ForeignRecordCase &c, std::ostream *os) { *os << c.name; }
};

class KeyedPeerRecords : public RegistryTest, public testing::WithParamInterface<ForeignRecordCase> {};

// Anyone can publish a record with the saved peer's id: once its key is
// pinned, only a proved answer moves it.
TEST_P(KeyedPeerRecords, neverMoveThePinnedPeer)
{
    NetworkDevice peer{"3F9A0C11222233334444555566667777", "Studio", "192.0.2.7", 50123, kReference, true, kReference};
    peer.publicKey = QByteArray(32, '\x11');
    registry.setPeer(peer);
    const NetworkDevice saved = *registry.activePeer();
    // The signal reports a record that carries the pinned key but another address, so that this
    // address can be asked for proof.
    QSignalSpy seenElsewhere(&registry, &PeerRegistry::keyedPeerSeenElsewhere);
    NetworkDevice record = peer;
    // Name and host differ in all cases, so even the case that changes nothing more still
    // describes another place.
    record.name = "Stranger";
    record.host = "192.0.2.99";
    GetParam().change(record);
    // Recorded twice on purpose: a service can be announced again and again, and the log must not
    // fill with the same line.
    registry.recordDiscoveredDevice(record);
    registry.recordDiscoveredDevice(record);
    // Lets delayed work run, so that a late change to the saved peer would be caught as well.
    clock.advance(std::chrono::seconds(2));
    EXPECT_EQ(*registry.activePeer(), saved);
    const QStringList lines = logs.messages("NetworkService");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const QString &l) { return l.startsWith("A record "); }), 1)
        << lines.join(" | ").toStdString();
    // With the pinned key each sighting is reported, since asking the address again may succeed.
    // Another key or none gives no reason to ask.
    EXPECT_EQ(seenElsewhere.size(), record.publicKey == peer.publicKey ? 2 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Discovery, KeyedPeerRecords,
    testing::Values(ForeignRecordCase{"otherKey", [](NetworkDevice &r) { r.publicKey = QByteArray(32, '\x22'); }},
                    ForeignRecordCase{"noKey", [](NetworkDevice &r) { r.publicKey.reset(); }},
                    ForeignRecordCase{"noKeyNoAddress",
                                      [](NetworkDevice &r) {
                                          // Without a key and an address the record looks like one
                                          // found over Bluetooth; its new name must not get
                                          // through either.
                                          r.publicKey.reset();
                                          r.host.reset();
                                          r.port.reset();
                                      }},
                    ForeignRecordCase{"sameKeyElsewhere", [](NetworkDevice &) {}}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(RegistryTest, ownRecordGoesIntoNoList)
{
    // The saved peer has this computer's own short identity, so the record below would match it.
    // The test for the own identity therefore has to come before the search for a saved peer.
    registry.setPeer(device("AAAAAA", "Mac"));
    const QList<NetworkDevice> saved = registry.networkDevices();
    registry.recordDiscoveredDevice(device(kLocalIdentity, "Me", "192.0.2.1", 1, true, now()));
    EXPECT_TRUE(registry.discoveredNetworkDevices().isEmpty());
    EXPECT_EQ(registry.networkDevices(), saved);
}

TEST_F(RegistryTest, setPeerReplacesTheSavedPeerAndLeavesTheOffer)
{
    int savedChanges = 0;
    // Counts changes of the saved list. Discoveries alone must not raise it while no peer is
    // saved.
    QObject::connect(&registry, &PeerRegistry::networkDevicesChanged, [&savedChanges] { ++savedChanges; });
    registry.recordDiscoveredDevice(device("BBBBBB", "Office", "192.0.2.2", 2, true, now()));
    registry.recordDiscoveredDevice(device("CCCCCC", "Lab", "192.0.2.3", 3, true, now()));
    registry.recordDiscoveredDevice(device(kLocalIdentity, "Me", "192.0.2.1", 1, true, now()));
    // Three records were given, but the computer's own is not offered.
    EXPECT_EQ(registry.discoverablePeers().size(), 2);

    registry.setPeer(registry.discoveredNetworkDevices().at(0));
    EXPECT_EQ(registry.networkDevices().first().id, QStringLiteral("BBBBBB"));
    ASSERT_EQ(registry.discoverablePeers().size(), 1);
    EXPECT_EQ(registry.discoverablePeers().first().id, QStringLiteral("CCCCCC"));

    // Choosing a second peer replaces the first, so there is still one saved record. BBBBBB does
    // not return to the offer, although it is no longer saved.
    registry.setPeer(registry.discoverablePeers().first());
    ASSERT_EQ(registry.networkDevices().size(), 1);
    EXPECT_EQ(registry.networkDevices().first().id, QStringLiteral("CCCCCC"));
    EXPECT_TRUE(registry.discoverablePeers().isEmpty());
    // One notice for each of the two setPeer() calls.
    EXPECT_EQ(savedChanges, 2);
}

} // namespace
