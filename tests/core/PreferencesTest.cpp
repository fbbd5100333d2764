/*
 * Checks the preference store against a real JSON file in a temporary folder: defaults, typed
 * reads, damaged files, change signals and failed or interrupted saves. Most tests write through
 * one Preferences object, or write the file by hand, and then open another object on the same path
 * to see what the disk holds. Error lines are caught by a LogCapture that must exist before the
 * Preferences object it watches, since loading can already log.
 */
#include "core/Preferences.h"
#include "support/FileSizeLimit.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace pellow;
namespace K = PreferenceKeys;

// gtest builds a new fixture for each test, so each one starts with its own empty folder, which
// QTemporaryDir deletes at the end.
class PreferencesTest : public testing::Test {
protected:
    // The prefs subfolder does not exist at first, so a first save has to create it as well as the
    // file.
    QString path() const { return dir.filePath(QStringLiteral("prefs/quendal.pellow.app.macos.json")); }
    void writeFile(const QByteArray &bytes)
    {
        // Opening a file for writing does not create missing folders. The QFile closes when the
        // helper returns, so the bytes are on disk before a Preferences object reads them.
        QDir().mkpath(QFileInfo(path()).absolutePath());
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
};

TEST_F(PreferencesTest, registeredDefaultsAnswerUntilAValueIsStoredAndNeverReachTheFile)
{
    Preferences prefs(path());
    registerDefaults(prefs);
    EXPECT_TRUE(prefs.boolValue(K::autoConnect));
    EXPECT_TRUE(prefs.boolValue(K::autoRelease));
    EXPECT_TRUE(prefs.boolValue(K::globalHotkeyEnabled));
    EXPECT_DOUBLE_EQ(prefs.doubleValue(K::autoReleaseHours), -1.0);
    EXPECT_EQ(prefs.stringValue(K::transportMode), QStringLiteral("bluetooth"));
    // This key has no registered default, so contains() tells whether it was ever stored.
    EXPECT_FALSE(prefs.contains(K::didConfigureLaunchAtLoginDefault));
    EXPECT_FALSE(QFile::exists(path()));

    prefs.setValue(K::autoConnect, false);
    EXPECT_FALSE(prefs.boolValue(K::autoConnect));
    // Opened while the first object is still alive: setValue must have written the file by the
    // time it returned. The default is true, so the false read below can come from nowhere but the
    // file.
    Preferences reread(path());
    registerDefaults(reread);
    EXPECT_FALSE(reread.boolValue(K::autoConnect));
    EXPECT_TRUE(reread.boolValue(K::autoRelease));
}

TEST_F(PreferencesTest, everyTypeSurvivesTheFile)
{
    {
        Preferences prefs(path());
        // 1.0 / 60 has no exact decimal form, so this catches a file that keeps too few digits.
        prefs.setValue(K::autoReleaseHours, 1.0 / 60);
        prefs.setValue(K::transportMode, QStringLiteral("bonjour"));
        prefs.setValue(K::managedDeviceAddresses, QStringList{QStringLiteral("AA:BB"), QStringLiteral("CC:DD")});
        prefs.setValue(K::deviceNames, QVariantMap{{QStringLiteral("AA:BB"), QStringLiteral("Magic Keyboard")}});
        // The length is given because the data holds a zero byte: 12 bytes of text, the zero and
        // 0xFF make 14. Without it the array would end at the zero.
        prefs.setValue(K::networkDevices, QByteArray("[{\"id\":\"x\"}]\0\xff", 14));
        prefs.setValue(K::didConfigureLaunchAtLoginDefault, true);
        prefs.setValue(K::peerIdentityID, QStringLiteral("ABC"));
    }
    // The writer is gone by now, so every value below was parsed from the file.
    Preferences prefs(path());
    EXPECT_DOUBLE_EQ(prefs.doubleValue(K::autoReleaseHours), 1.0 / 60);
    EXPECT_EQ(prefs.stringValue(K::transportMode), QStringLiteral("bonjour"));
    EXPECT_EQ(prefs.stringListValue(K::managedDeviceAddresses),
              (QStringList{QStringLiteral("AA:BB"), QStringLiteral("CC:DD")}));
    EXPECT_EQ(prefs.mapValue(K::deviceNames)->value(QStringLiteral("AA:BB")).toString(),
              QStringLiteral("Magic Keyboard"));
    EXPECT_EQ(prefs.dataValue(K::networkDevices), QByteArray("[{\"id\":\"x\"}]\0\xff", 14));
    EXPECT_TRUE(prefs.boolValue(K::didConfigureLaunchAtLoginDefault));
    EXPECT_EQ(prefs.stringValue(K::peerIdentityID), QStringLiteral("ABC"));
}

TEST_F(PreferencesTest, aValueOfAnotherTypeReadsAsEmpty)
{
    Preferences prefs(path());
    // setValue takes a value of any type; the typed reads decide. They do not convert, so the text
    // "8" reads as 0.0 and not as 8. No defaults are registered here, which leaves false, 0.0 or
    // nullopt as the answer.
    prefs.setValue(K::autoConnect, QStringLiteral("yes"));
    prefs.setValue(K::autoReleaseHours, QStringLiteral("8"));
    prefs.setValue(K::transportMode, 3);
    // One element that is not a string spoils the whole list: the result is nullopt, not a list
    // with "AA:BB" alone.
    prefs.setValue(K::managedDeviceAddresses, QVariantList{QStringLiteral("AA:BB"), 7});
    prefs.setValue(K::deviceNames, QStringList{QStringLiteral("x")});
    prefs.setValue(K::networkDevices, QStringLiteral("[]"));
    EXPECT_FALSE(prefs.boolValue(K::autoConnect));
    EXPECT_DOUBLE_EQ(prefs.doubleValue(K::autoReleaseHours), 0.0);
    EXPECT_EQ(prefs.stringValue(K::transportMode), std::nullopt);
    EXPECT_EQ(prefs.stringListValue(K::managedDeviceAddresses), std::nullopt);
    EXPECT_EQ(prefs.mapValue(K::deviceNames), std::nullopt);
    EXPECT_EQ(prefs.dataValue(K::networkDevices), std::nullopt);
}

// A value of the wrong type in the file is logged, the file is kept aside as
// it was, and the key falls back to its default; every valid value stays.
TEST_F(PreferencesTest, wrongTypesInTheFileAreLoggedKeptAsideAndDefaultsUsed)
{
    // Six keys hold a wrong type. The launch-at-login key is asked for by presence alone, so its
    // text value is accepted, and the SU key is unknown to the store and passes through.
    const QByteArray original = R"({"networkDevices": 5, "managedDeviceAddresses": ["AA:BB", 5, null],
        "transportMode": 5, "autoConnect": "yes", "autoReleaseHours": "8", "deviceNames": {"AA:BB": 3},
        "peerIdentityID": "ABC", "globalHotkeyEnabled": false, "autoRelease": true,
        "didConfigureLaunchAtLoginDefault": "any value counts", "SUEnableAutomaticChecks": 7})";
    writeFile(original);
    test::LogCapture capture;
    {
        Preferences prefs(path());
        registerDefaults(prefs);
        EXPECT_EQ(prefs.dataValue(K::networkDevices), std::nullopt);
        EXPECT_EQ(prefs.stringListValue(K::managedDeviceAddresses), std::nullopt);
        EXPECT_EQ(prefs.stringValue(K::transportMode), QStringLiteral("bluetooth"));
        EXPECT_TRUE(prefs.boolValue(K::autoConnect));
        EXPECT_DOUBLE_EQ(prefs.doubleValue(K::autoReleaseHours), -1.0);
        EXPECT_EQ(prefs.mapValue(K::deviceNames), std::nullopt);
        EXPECT_EQ(prefs.stringValue(K::peerIdentityID), QStringLiteral("ABC"));
        EXPECT_FALSE(prefs.boolValue(K::globalHotkeyEnabled));
        EXPECT_TRUE(prefs.boolValue(K::autoRelease));
        EXPECT_TRUE(prefs.contains(K::didConfigureLaunchAtLoginDefault));
        // JSON numbers come back as double, hence 7.0 for the 7 in the file.
        EXPECT_EQ(prefs.object(QStringLiteral("SUEnableAutomaticChecks")), QVariant(7.0)) << "not ours to judge";
    }
    const QStringList errors = capture.messages(QStringLiteral("Settings"), log::Level::Error);
    // One line for each bad key, not for each bad element: the address list has two wrong entries,
    // 5 and null, and still counts once.
    ASSERT_EQ(errors.size(), 6) << errors.join(" | ").toStdString();
    for (const QString &key : {K::networkDevices, K::managedDeviceAddresses, K::transportMode, K::autoConnect,
                               K::autoReleaseHours, K::deviceNames})
        EXPECT_EQ(errors.filter(QStringLiteral("Preference \"%1\" ").arg(key)).size(), 1) << key.toStdString();

    const QDir folder(QFileInfo(path()).absolutePath());
    const QStringList aside = folder.entryList({QStringLiteral("*.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(errors.first().endsWith(QStringLiteral("default used; file kept as ") + folder.filePath(aside.first())))
        << errors.first().toStdString();
    QFile kept(folder.filePath(aside.first()));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The copy must match byte for byte, so the rejected values can still be recovered from it.
    EXPECT_EQ(kept.readAll(), original);

    // The file now holds the valid values alone, so the next start is quiet.
    capture.clear();
    // No defaults are registered on this object, so its answers show what the cleaned file holds.
    Preferences again(path());
    EXPECT_EQ(again.stringValue(K::peerIdentityID), QStringLiteral("ABC"));
    EXPECT_TRUE(again.contains(QStringLiteral("SUEnableAutomaticChecks")));
    EXPECT_FALSE(again.contains(K::transportMode));
    EXPECT_TRUE(capture.messages(QStringLiteral("Settings")).isEmpty());
    EXPECT_EQ(folder.entryList({QStringLiteral("*.unreadable-*")}, QDir::Files).size(), 1);
}

TEST_F(PreferencesTest, aFileOfValidValuesIsNeitherLoggedNorCopiedNorRewritten)
{
    // Edge cases that must pass as valid: an empty list, a whole number where a double is read,
    // and bytes stored as an object with a $data key.
    const QByteArray original = R"({"managedDeviceAddresses": [], "deviceNames": {"AA:BB": "Mouse"},
        "autoReleaseHours": 8, "transportMode": "bonjour", "networkDevices": {"$data": "W10="}})";
    writeFile(original);
    test::LogCapture capture;
    Preferences prefs(path());
    // A stored empty list is a value and must not be mistaken for nullopt, which stands for no
    // usable value.
    EXPECT_EQ(prefs.stringListValue(K::managedDeviceAddresses), QStringList());
    EXPECT_DOUBLE_EQ(prefs.doubleValue(K::autoReleaseHours), 8.0);
    EXPECT_EQ(prefs.dataValue(K::networkDevices), QByteArray("[]"));
    EXPECT_TRUE(capture.entries().isEmpty());
    QFile f(path());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing the raw bytes also catches a rewrite that kept the values and changed just the
    // layout.
    EXPECT_EQ(f.readAll(), original);
    EXPECT_TRUE(
        QDir(QFileInfo(path()).absolutePath()).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files).isEmpty());
}

TEST_F(PreferencesTest, unreadableFileIsMovedAsideNeverOverwrittenAndDefaultsApply)
{
    // The second round finds a file already set aside by the first and must choose another name,
    // so that two copies remain.
    for (int round = 0; round < 2; ++round) {
        writeFile("{ not json");
        test::LogCapture capture;
        Preferences prefs(path());
        registerDefaults(prefs);
        EXPECT_TRUE(prefs.boolValue(K::autoConnect));
        // The broken file was moved, not copied, and registering defaults did not create a new one
        // in its place.
        EXPECT_FALSE(QFile::exists(path()));
        ASSERT_EQ(capture.messages(QStringLiteral("Settings"), log::Level::Error).size(), 1);
    }
    const QStringList aside =
        QDir(QFileInfo(path()).absolutePath()).entryList({QStringLiteral("*.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 2);
    for (const QString &name : aside) {
        QFile f(QFileInfo(path()).absolutePath() + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("{ not json"));
    }
}

TEST_F(PreferencesTest, everyChangeIsAnnouncedWithItsKey)
{
    Preferences prefs(path());
    QSignalSpy spy(&prefs, &Preferences::changed);
    prefs.setValue(K::globalHotkeyEnabled, false);
    prefs.remove(K::globalHotkeyEnabled);
    ASSERT_EQ(spy.size(), 2);
    // Each spy entry is the argument list of one emission, so at(0).at(0) is the key sent by
    // setValue and at(1).at(0) the key sent by remove.
    EXPECT_EQ(spy.at(0).at(0).toString(), K::globalHotkeyEnabled);
    EXPECT_EQ(spy.at(1).at(0).toString(), K::globalHotkeyEnabled);
}

TEST_F(PreferencesTest, removingTheDomainForgetsStoredValuesAndTheFile)
{
    Preferences prefs(path());
    registerDefaults(prefs);
    prefs.setValue(K::autoConnect, false);
    prefs.removeDomain();
    // The stored value was false, so true can come just from the default: removeDomain drops
    // stored values and keeps registered defaults.
    EXPECT_TRUE(prefs.boolValue(K::autoConnect));
    EXPECT_FALSE(QFile::exists(path()));
}

// The disk fills up under a save: the file keeps what it held, whole, and the
// failure is an error line; once there is room again the next save lands.
TEST_F(PreferencesTest, aSaveCutShortByAFullDiskLeavesTheEarlierFileWhole)
{
    test::LogCapture logs;
    Preferences prefs(path());
    const QStringList few{QStringLiteral("AA:BB:CC:DD:EE:01")};
    prefs.setValue(K::managedDeviceAddresses, few);
    QFile stored(path());
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    const QByteArray before = stored.readAll();
    stored.close();

    // Each address has 17 characters, for example AA:BB:CC:DD:00007, so 2000 of them take 34000
    // characters before quotes and commas, well over the limit of 20480 set below.
    QStringList many;
    for (int i = 0; i < 2000; ++i)
        many.append(QStringLiteral("AA:BB:CC:DD:%1").arg(i, 5, 10, QLatin1Char('0')));
    {
        // The limit lives in its own block so that it is lifted before the reads and the next
        // save.
        test::FileSizeLimit limit(20480);
        prefs.setValue(K::managedDeviceAddresses, many);
    }
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), before);
    stored.close();
    // The object in memory keeps the new value although the save failed, so a later save can still
    // bring it to disk.
    EXPECT_EQ(prefs.stringListValue(K::managedDeviceAddresses), many);
    ASSERT_EQ(logs.messages(QStringLiteral("Settings"), log::Level::Error).size(), 1);
    EXPECT_TRUE(logs.messages(QStringLiteral("Settings"), log::Level::Error)
                    .first()
                    .startsWith(QStringLiteral("Could not write preferences to ") + path()));
    // The preferences file is alone in the folder: the failed save left no partial file behind.
    EXPECT_EQ(QDir(QFileInfo(path()).absolutePath()).entryList(QDir::Files), QStringList{QFileInfo(path()).fileName()});

    // Changing one key saves the whole store, so the address list that failed earlier is written
    // along with it.
    prefs.setValue(K::autoConnect, false);
    Preferences reread(path());
    EXPECT_EQ(reread.stringListValue(K::managedDeviceAddresses), many);
}

// A writer killed at any moment leaves either the old or the new file, never a torn one.
TEST_F(PreferencesTest, aWriterKilledAtAnyMomentLeavesAWholeFile)
{
    // All rounds share one path, so a later writer starts from the file that the killed one before
    // it left.
    for (int round = 0; round < 25; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(PREFS_WRITER), {path()});
        ASSERT_TRUE(writer.waitForStarted());
        // Waits between 2 and just under 22 milliseconds, so the kill lands at a different point
        // of the writer's start or save loop each time.
        QThread::usleep(2000 + QRandomGenerator::global()->bounded(20000));
        writer.kill();
        // The process must be gone before the file is read, or it could still be replacing it.
        writer.waitForFinished();
        // The writer may die before its first save. No file is then a valid outcome and there is
        // nothing to parse.
        if (!QFile::exists(path()))
            continue;
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << "round " << round;
        EXPECT_TRUE(doc.isObject());
    }
}
