#include "support/LogCapture.h"

#include "app/Uninstaller.h"
#include "core/Preferences.h"
#include "platform/LoginItem.h"
#include "platform/SelfRemoval.h"
#include "platform/linux/autostart/XdgAutostart.h"
#include "platform/linux/uninstall/LinuxSelfRemoval.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

using namespace pellow;
using namespace pellow::test;

namespace {

// Records every step, in order, into one list.
struct Steps {
    QStringList taken;
};

struct RecordingLoginItem final : LoginItem {
    explicit RecordingLoginItem(Steps &steps) : steps(steps) {}
    bool isEnabled() const override { return true; }
    std::optional<QString> registerItem() override { return {}; }
    std::optional<QString> unregisterItem() override
    {
        steps.taken.append(QStringLiteral("login item"));
        return QStringLiteral("the autostart folder is read-only");
    }
    Steps &steps;
};

struct RecordingSelfRemoval final : SelfRemoval {
    explicit RecordingSelfRemoval(Steps &steps) : steps(steps) {}
    void removeStoredData() override { steps.taken.append(QStringLiteral("stored data")); }
    void resetPermissions(const QString &identifier) override
    {
        steps.taken.append(QStringLiteral("permissions of ") + identifier);
    }
    void moveInstalledFilesToTrash(std::function<void()> done) override
    {
        steps.taken.append(QStringLiteral("trash"));
        finishTrash = std::move(done);
    }
    Steps &steps;
    std::function<void()> finishTrash;
};

void writeFile(const QString &path, const QByteArray &content = "x")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

TEST(Uninstaller, stepsRunInOrderWhateverFailsAndQuitComesWhenTheTrashAnswers)
{
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("prefs.json")));
    preferences.setValue(PreferenceKeys::managedDeviceAddresses, QStringList{QStringLiteral("AA:BB:CC:DD:EE:FF")});
    Steps steps;
    RecordingLoginItem loginItem(steps);
    RecordingSelfRemoval removal(steps);
    int quits = 0;
    Uninstaller uninstaller(preferences, loginItem, removal, [&] {
        steps.taken.append(QStringLiteral("quit"));
        ++quits;
    });
    QObject::connect(&preferences, &Preferences::changed, [&](const QString &) {
        if (!steps.taken.contains(QStringLiteral("preferences")))
            steps.taken.append(QStringLiteral("preferences"));
    });

    // The test program sets no identifier: the fallback one is used.
    uninstaller.uninstall();
    EXPECT_EQ(steps.taken, (QStringList{QStringLiteral("login item"), QStringLiteral("preferences"),
                                        QStringLiteral("stored data"),
                                        QStringLiteral("permissions of quendal.pellow.app.macos"),
                                        QStringLiteral("trash")}));
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(QFileInfo::exists(preferences.filePath()));
    EXPECT_FALSE(preferences.contains(PreferenceKeys::managedDeviceAddresses));

    removal.finishTrash();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(steps.taken.last(), QStringLiteral("quit"));
}

TEST(Uninstaller, identifierSetAtStartIsTheOneUsed)
{
    QCoreApplication::setOrganizationDomain(QStringLiteral("example.pellow.test"));
    EXPECT_EQ(Uninstaller::applicationIdentifier(), QStringLiteral("example.pellow.test"));
    QCoreApplication::setOrganizationDomain(QString());
    EXPECT_EQ(Uninstaller::applicationIdentifier(), QStringLiteral("quendal.pellow.app.macos"));
}

// A user's installation in a scratch prefix and home: everything goes, the
// installed files into the home's Trash.
class LinuxUninstallTest : public testing::Test {
protected:
    void SetUp() override
    {
        home = scratch.filePath(QStringLiteral("home"));
        prefix = scratch.filePath(QStringLiteral("prefix"));
        savedHome = qgetenv("HOME");
        savedData = qgetenv("XDG_DATA_HOME");
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
        for (const char *file : {"bin/pellow", "share/applications/pellow.desktop", "share/doc/pellow/README.md"})
            writeFile(prefix + QLatin1Char('/') + QLatin1String(file));
        writeFile(prefix + QStringLiteral("/share/pellow/installed-files"),
                  "bin/pellow\nshare/applications/pellow.desktop\nshare/doc/pellow/README.md\n"
                  "../outside\n/etc/passwd\nshare/pellow/installed-files\n");
        writeFile(scratch.filePath(QStringLiteral("outside")));
        writeFile(home + QStringLiteral("/.config/pellow/quendal.pellow.app.macos.json.unreadable-1"));
    }
    void TearDown() override
    {
        qputenv("HOME", savedHome);
        qputenv("XDG_DATA_HOME", savedData);
    }

    void uninstall()
    {
        Preferences preferences(home + QStringLiteral("/.config/pellow/quendal.pellow.app.macos.json"));
        preferences.setValue(PreferenceKeys::peerIdentityID, QStringLiteral("0123"));
        XdgAutostart autostart(home + QStringLiteral("/.config/autostart/pellow.desktop"),
                               prefix + QStringLiteral("/bin/pellow"));
        ASSERT_FALSE(autostart.registerItem().has_value());
        LinuxSelfRemoval removal(prefix + QStringLiteral("/bin/pellow"), {home + QStringLiteral("/.config/pellow")});
        Uninstaller uninstaller(preferences, autostart, removal, [this] { ++quits; });
        uninstaller.uninstall();
        EXPECT_FALSE(autostart.isEnabled());
    }

    QString trashed(const QString &name) const { return home + QStringLiteral("/.local/share/Trash/files/") + name; }

    QTemporaryDir scratch;
    QString home;
    QString prefix;
    QByteArray savedHome;
    QByteArray savedData;
    int quits = 0;
    LogCapture logs;
};

TEST_F(LinuxUninstallTest, removesSettingsAndMovesTheUsersInstallationToTheTrash)
{
    uninstall();
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.config/autostart/pellow.desktop")));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.config/pellow")));
    for (const char *file : {"bin/pellow", "share/applications/pellow.desktop", "share/doc/pellow",
                             "share/pellow"})
        EXPECT_FALSE(QFileInfo::exists(prefix + QLatin1Char('/') + QLatin1String(file))) << file;
    for (const char *name : {"pellow", "pellow.desktop", "README.md", "installed-files"})
        EXPECT_TRUE(QFileInfo::exists(trashed(QLatin1String(name)))) << name;
    // Only what is listed inside the prefix.
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath(QStringLiteral("outside"))));
    EXPECT_TRUE(QFileInfo::exists(prefix + QStringLiteral("/share/applications")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Settings"), log::Level::Info,
                              QStringLiteral("No permissions to reset for quendal.pellow.app.macos: the system "
                                             "keeps none for it")));
}

TEST_F(LinuxUninstallTest, systemInstallationIsLeftToThePackageManager)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    ASSERT_EQ(::chown(QFile::encodeName(prefix + QStringLiteral("/bin/pellow")).constData(), 65534, 65534), 0);
    uninstall();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(QFileInfo::exists(prefix + QStringLiteral("/bin/pellow")));
    EXPECT_TRUE(QFileInfo::exists(prefix + QStringLiteral("/share/doc/pellow/README.md")));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.local/share/Trash/files")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Settings"), log::Level::Info,
                              QStringLiteral("Pellow's files in %1 belong to the system: remove the package with "
                                             "the package manager").arg(prefix)));
    // The user's settings go all the same.
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.config/pellow")));
}

TEST_F(LinuxUninstallTest, aBuildTreeIsNotAnInstallation)
{
    LinuxSelfRemoval removal(scratch.filePath(QStringLiteral("build/pellow")), {});
    bool done = false;
    removal.moveInstalledFilesToTrash([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.local/share/Trash")));
}

} // namespace

namespace {

TEST(Uninstaller, removesTheIdentityKeyBesideThePreferences)
{
    QTemporaryDir dir;
    Preferences preferences(dir.filePath(QStringLiteral("pellow/prefs.json")));
    const QString key = dir.filePath(QStringLiteral("pellow/peer-identity.key"));
    writeFile(key);
    Steps steps;
    RecordingLoginItem loginItem(steps);
    RecordingSelfRemoval removal(steps);
    Uninstaller(preferences, loginItem, removal, [] {}).uninstall();
    EXPECT_FALSE(QFile::exists(key));
}

} // namespace
