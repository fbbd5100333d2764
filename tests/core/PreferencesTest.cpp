#include "core/Preferences.h"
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

class PreferencesTest : public testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("prefs/quendal.pellow.app.macos.json")); }
    void writeFile(const QByteArray &bytes)
    {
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
    EXPECT_FALSE(prefs.contains(K::didConfigureLaunchAtLoginDefault));
    EXPECT_FALSE(QFile::exists(path()));

    prefs.setValue(K::autoConnect, false);
    EXPECT_FALSE(prefs.boolValue(K::autoConnect));
    Preferences reread(path());
    registerDefaults(reread);
    EXPECT_FALSE(reread.boolValue(K::autoConnect));
    EXPECT_TRUE(reread.boolValue(K::autoRelease));
}

TEST_F(PreferencesTest, everyTypeSurvivesTheFile)
{
    {
        Preferences prefs(path());
        prefs.setValue(K::autoReleaseHours, 1.0 / 60);
        prefs.setValue(K::transportMode, QStringLiteral("bonjour"));
        prefs.setValue(K::managedDeviceAddresses, QStringList{QStringLiteral("AA:BB"), QStringLiteral("CC:DD")});
        prefs.setValue(K::deviceNames, QVariantMap{{QStringLiteral("AA:BB"), QStringLiteral("Magic Keyboard")}});
        prefs.setValue(K::networkDevices, QByteArray("[{\"id\":\"x\"}]\0\xff", 14));
        prefs.setValue(K::didConfigureLaunchAtLoginDefault, true);
        prefs.setValue(K::peerIdentityID, QStringLiteral("ABC"));
    }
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
    writeFile(R"({"autoConnect": "yes", "autoReleaseHours": "8", "transportMode": 3,
                 "managedDeviceAddresses": ["AA:BB", 7], "deviceNames": ["x"], "networkDevices": "[]"})");
    Preferences prefs(path());
    registerDefaults(prefs);
    EXPECT_FALSE(prefs.boolValue(K::autoConnect));
    EXPECT_DOUBLE_EQ(prefs.doubleValue(K::autoReleaseHours), 0.0);
    EXPECT_EQ(prefs.stringValue(K::transportMode), std::nullopt);
    EXPECT_EQ(prefs.stringListValue(K::managedDeviceAddresses), std::nullopt);
    EXPECT_EQ(prefs.mapValue(K::deviceNames), std::nullopt);
    EXPECT_EQ(prefs.dataValue(K::networkDevices), std::nullopt);
}

TEST_F(PreferencesTest, unreadableFileIsMovedAsideNeverOverwrittenAndDefaultsApply)
{
    for (int round = 0; round < 2; ++round) {
        writeFile("{ not json");
        test::LogCapture capture;
        Preferences prefs(path());
        registerDefaults(prefs);
        EXPECT_TRUE(prefs.boolValue(K::autoConnect));
        EXPECT_FALSE(QFile::exists(path()));
        ASSERT_EQ(capture.messages(QStringLiteral("Settings"), log::Level::Error).size(), 1);
    }
    const QStringList aside = QDir(QFileInfo(path()).absolutePath())
                                  .entryList({QStringLiteral("*.unreadable-*")}, QDir::Files);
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
    EXPECT_EQ(spy.at(0).at(0).toString(), K::globalHotkeyEnabled);
    EXPECT_EQ(spy.at(1).at(0).toString(), K::globalHotkeyEnabled);
}

TEST_F(PreferencesTest, removingTheDomainForgetsStoredValuesAndTheFile)
{
    Preferences prefs(path());
    registerDefaults(prefs);
    prefs.setValue(K::autoConnect, false);
    prefs.removeDomain();
    EXPECT_TRUE(prefs.boolValue(K::autoConnect));
    EXPECT_FALSE(QFile::exists(path()));
}

// A writer killed at any moment leaves either the old or the new file, never a torn one.
TEST_F(PreferencesTest, aWriterKilledAtAnyMomentLeavesAWholeFile)
{
    for (int round = 0; round < 25; ++round) {
        QProcess writer;
        writer.start(QStringLiteral(PREFS_WRITER), {path()});
        ASSERT_TRUE(writer.waitForStarted());
        QThread::usleep(2000 + QRandomGenerator::global()->bounded(20000));
        writer.kill();
        writer.waitForFinished();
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
