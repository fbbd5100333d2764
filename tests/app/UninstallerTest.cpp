/*
 * Runs the uninstall at two levels. With recording fakes it checks the order of the steps, that a
 * failing step doesn't stop the later ones, and that quitting waits for the trash callback. With
 * the real Linux classes it works on a scratch prefix and home, and checks which files go, which
 * stay and what the log says about them. The fixture points HOME and XDG_DATA_HOME into the
 * scratch folder before anything runs, because the Trash is looked up through them.
 */
#include "support/LogCapture.h"

#include "app/Uninstaller.h"
#include "core/Preferences.h"
#include "core/VirtualClock.h"
#include "peer/PeerRegistry.h"
#include "platform/ComputerName.h"
#include "platform/LoginItem.h"
#include "platform/SelfRemoval.h"
#include "platform/linux/autostart/XdgAutostart.h"
#include "platform/linux/uninstall/LinuxSelfRemoval.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace pellow;
using namespace pellow::test;

namespace {

// Records every step, in order, into one list.
struct Steps {
    // Both fakes and the quit callback append here, so one comparison covers the order across all
    // of them.
    QStringList taken;
};

// Unregistering reports a failure on purpose: it is the first step, so the entries recorded after
// it show that the uninstall carries on.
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

// Keeps the trash callback instead of calling it, which lets a test look at the state between the
// move to the Trash and the quit. Nothing is removed from disk here; each call only leaves its
// name in the list.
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

// Creates missing parent folders first. ASSERT_TRUE needs a function that returns void, and a
// failure leaves only this helper: the calling test is marked as failed but runs on.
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
    // Without a stored value, the later check that the key is gone would pass even if nothing had
    // been cleared.
    preferences.setValue(PreferenceKeys::managedDeviceAddresses, QStringList{QStringLiteral("AA:BB:CC:DD:EE:FF")});
    Steps steps;
    RecordingLoginItem loginItem(steps);
    RecordingSelfRemoval removal(steps);
    int quits = 0;
    Uninstaller uninstaller(preferences, loginItem, removal, [&] {
        steps.taken.append(QStringLiteral("quit"));
        ++quits;
    });
    // Connected after the setup's own setValue(), so that change isn't taken for a step. Clearing
    // may signal more than once; only the first signal is recorded, at the place where clearing
    // began.
    QObject::connect(&preferences, &Preferences::changed, [&](const QString &) {
        if (!steps.taken.contains(QStringLiteral("preferences")))
            steps.taken.append(QStringLiteral("preferences"));
    });

    // The test program sets no identifier: the fallback one is used.
    uninstaller.uninstall();
    EXPECT_EQ(steps.taken,
              (QStringList{QStringLiteral("login item"), QStringLiteral("preferences"), QStringLiteral("stored data"),
                           QStringLiteral("permissions of quendal.pellow.app.macos"), QStringLiteral("trash")}));
    // The callback is still held in finishTrash, so an uninstall that quit on its own would show
    // up here.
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
    // The domain belongs to the whole process. Left set, it would replace the fallback identifier
    // that other tests here expect in their steps and log lines.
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
        // From here on the Trash resolves to a folder in the scratch home. Without both variables
        // the tests would move files into the Trash of whoever runs them.
        qputenv("HOME", home.toUtf8());
        qputenv("XDG_DATA_HOME", (home + QStringLiteral("/.local/share")).toUtf8());
        for (const char *file : {"bin/pellow", "share/applications/pellow.desktop", "share/doc/pellow/README.md"})
            writeFile(prefix + QLatin1Char('/') + QLatin1String(file));
        // Besides the three files and the list itself, two entries point out of the prefix: one
        // climbs with "..", the other is absolute. Neither may be touched.
        writeFile(prefix + QStringLiteral("/share/pellow/installed-files"),
                  "bin/pellow\nshare/applications/pellow.desktop\nshare/doc/pellow/README.md\n"
                  "../outside\n/etc/passwd\nshare/pellow/installed-files\n");
        // This is exactly where "../outside" leads from the prefix, so its survival shows that the
        // entry was refused and not merely missing.
        writeFile(scratch.filePath(QStringLiteral("outside")));
        // A second file beside the preferences: deleting the preferences file alone would leave
        // the folder behind, and the tests expect the whole folder to go.
        writeFile(home + QStringLiteral("/.config/pellow/quendal.pellow.app.macos.json.unreadable-1"));
    }
    void TearDown() override
    {
        qputenv("HOME", savedHome);
        qputenv("XDG_DATA_HOME", savedData);
    }

    // Runs a complete uninstall with the real autostart and removal classes, all given paths
    // inside the scratch folder. A test can replace the installed-files list or change owners
    // before calling it, since the prefix is read only from here on.
    void uninstall()
    {
        Preferences preferences(home + QStringLiteral("/.config/pellow/quendal.pellow.app.macos.json"));
        preferences.setValue(PreferenceKeys::peerIdentityID, QStringLiteral("0123"));
        XdgAutostart autostart(home + QStringLiteral("/.config/autostart/pellow.desktop"),
                               prefix + QStringLiteral("/bin/pellow"));
        // Registering first gives the uninstall an entry to take away; otherwise the isEnabled()
        // check at the end would prove nothing.
        ASSERT_FALSE(autostart.registerItem().has_value());
        LinuxSelfRemoval removal(prefix + QStringLiteral("/bin/pellow"), {home + QStringLiteral("/.config/pellow")});
        Uninstaller uninstaller(preferences, autostart, removal, [this] { ++quits; });
        uninstaller.uninstall();
        EXPECT_FALSE(autostart.isEnabled());
    }

    // Trashed files lie side by side under their base names, without the folders they had in the
    // prefix: share/doc/pellow/README.md is looked for as files/README.md.
    QString trashed(const QString &name) const { return home + QStringLiteral("/.local/share/Trash/files/") + name; }

    QTemporaryDir scratch;
    QString home;
    QString prefix;
    QByteArray savedHome;
    QByteArray savedData;
    int quits = 0;
    // A member, so it exists before the test body starts and sees the lines of the whole
    // uninstall.
    LogCapture logs;
};

TEST_F(LinuxUninstallTest, removesSettingsAndMovesTheUsersInstallationToTheTrash)
{
    uninstall();
    // One quit directly after the call means that the real removal answered its callback before
    // uninstall() returned, with no event loop running.
    EXPECT_EQ(quits, 1);
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.config/autostart/pellow.desktop")));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.config/pellow")));
    // share/doc/pellow and share/pellow are folders that were emptied by the move, and they must
    // go too.
    for (const char *file : {"bin/pellow", "share/applications/pellow.desktop", "share/doc/pellow", "share/pellow"})
        EXPECT_FALSE(QFileInfo::exists(prefix + QLatin1Char('/') + QLatin1String(file))) << file;
    for (const char *name : {"pellow", "pellow.desktop", "README.md", "installed-files"})
        EXPECT_TRUE(QFileInfo::exists(trashed(QLatin1String(name)))) << name;
    // Only what is listed inside the prefix.
    EXPECT_TRUE(QFileInfo::exists(scratch.filePath(QStringLiteral("outside"))));
    // Its only file was moved, yet this folder stays: it is shared with other programs, unlike the
    // folders named pellow.
    EXPECT_TRUE(QFileInfo::exists(prefix + QStringLiteral("/share/applications")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Settings"), log::Level::Info,
                              QStringLiteral("No permissions to reset for quendal.pellow.app.macos: the system "
                                             "keeps none for it")));
}

// What was still pending when Uninstall ran, the peer registry's gathered
// save and its write at exit, and a first use of the identity, all come
// after the configuration folder is gone: none of them brings a file back.
TEST_F(LinuxUninstallTest, nothingPendingWritesAFileAfterTheUninstall)
{
    struct Names final : ComputerName {
        QString localizedName() const override { return QStringLiteral("Desk"); }
        QString hostName() const override { return QStringLiteral("desk"); }
    } names;
    const QString config = home + QStringLiteral("/.config");
    VirtualClock clock;
    Preferences preferences(config + QStringLiteral("/pellow/quendal.pellow.app.macos.json"));
    // Held by pointer so that the test can destroy it after the uninstall and before the files are
    // counted, which brings on its write at exit.
    auto registry = std::make_unique<PeerRegistry>(preferences, clock, names);
    registry->setPeer({QStringLiteral("3F9A0C11222233334444555566667777"), QStringLiteral("Laptop"),
                       QStringLiteral("192.0.2.7"), 50123, clock.wallNow(), false, std::nullopt});
    // Leaves a gathered save waiting on the virtual clock, so the uninstall runs while that save
    // is still pending.
    registry->updateReachability(QStringLiteral("3F9A0C11222233334444555566667777"), true, true);
    XdgAutostart autostart(config + QStringLiteral("/autostart/pellow.desktop"),
                           prefix + QStringLiteral("/bin/pellow"));
    ASSERT_FALSE(autostart.registerItem().has_value());
    LinuxSelfRemoval removal(prefix + QStringLiteral("/bin/pellow"), {config + QStringLiteral("/pellow")});
    Uninstaller uninstaller(preferences, autostart, removal, [this] { ++quits; });

    uninstaller.uninstall();
    EXPECT_EQ(quits, 1);
    // Twice the delay takes the clock well past the moment when the save from before the uninstall
    // falls due.
    clock.advance(PeerRegistry::reachabilitySaveDelay * 2);
    // A new change after the clock has moved leaves something unsaved again, for the registry's
    // destruction to deal with.
    registry->updateReachability(QStringLiteral("3F9A0C11222233334444555566667777"), false, true);
    // The identity must still be usable in memory, although asking for it may not store anything
    // any more.
    EXPECT_FALSE(registry->localIdentity().isEmpty());
    registry.reset();

    QStringList left;
    // Collects whatever is not a folder, hidden entries included. Folders are passed over because
    // an empty autostart folder may remain; the pellow folder gets its own check below.
    for (QDirIterator it(config, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
         it.hasNext();)
        if (const QString path = it.next(); !QFileInfo(path).isDir())
            left.append(path);
    EXPECT_EQ(left, QStringList());
    EXPECT_FALSE(QFileInfo::exists(config + QStringLiteral("/pellow")));
}

// Only regular files that Pellow listed move; a listed folder, a link, a
// folder reached through a link or anything not a plain file stays, with a
// line that says why, and so does what the link or folder leads to.
TEST_F(LinuxUninstallTest, onlyListedRegularFilesReachedThroughRealFoldersMove)
{
    const QString elsewhere = scratch.filePath(QStringLiteral("elsewhere"));
    writeFile(prefix + QStringLiteral("/share/applications/other-program.desktop"));
    writeFile(prefix + QStringLiteral("/bin/other-program"));
    writeFile(elsewhere + QStringLiteral("/docs/README.md"));
    writeFile(elsewhere + QStringLiteral("/secret"));
    QDir().mkpath(prefix + QStringLiteral("/share/help"));
    // The listed share/help/pellow/README.md now leads through this link to a real regular file
    // outside the prefix. Checking only the last part of the path would let that file be moved.
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/docs"), prefix + QStringLiteral("/share/help/pellow")));
    ASSERT_TRUE(QFile::link(elsewhere + QStringLiteral("/secret"), prefix + QStringLiteral("/share/pellow/link")));
    ASSERT_EQ(::mkfifo(QFile::encodeName(prefix + QStringLiteral("/share/pellow/fifo")).constData(), 0600), 0);
    // Replaces the list from SetUp, so README.md under share/doc is no longer listed.
    // "share/pellow/gone" names nothing on disk, and the last entry reaches the list itself by way
    // of a "." part.
    writeFile(prefix + QStringLiteral("/share/pellow/installed-files"),
              "bin/pellow\nbin\nshare/applications\nshare/applications/pellow.desktop\n"
              "share/help/pellow/README.md\nshare/pellow/link\nshare/pellow/fifo\nshare/pellow/gone\n"
              "../outside\n/etc/passwd\nshare/./pellow/installed-files\n");

    uninstall();
    EXPECT_EQ(quits, 1);
    struct Row {
        const char *entry;
        QString reason;
    };
    // In the order of the list, since the log lines are compared in sequence. The missing
    // "share/pellow/gone" has no row: it is passed over without a "Not moving" line.
    const Row skipped[] = {
        {"bin", QStringLiteral("a folder")},
        {"share/applications", QStringLiteral("a folder")},
        {"share/help/pellow/README.md",
         QStringLiteral("a symbolic link on the way (%1/share/help/pellow)").arg(prefix)},
        {"share/pellow/link", QStringLiteral("a symbolic link")},
        {"share/pellow/fifo", QStringLiteral("not a regular file")},
        {"../outside", QStringLiteral("outside the prefix")},
        {"/etc/passwd", QStringLiteral("outside the prefix")},
    };
    QStringList expected;
    for (const Row &row : skipped)
        expected.append(QStringLiteral("Not moving %1 to the Trash: %2").arg(QLatin1String(row.entry), row.reason));
    QStringList told = logs.messages(QStringLiteral("Settings"), log::Level::Info);
    // Other Settings messages are dropped first, so the comparison covers refusals alone, and one
    // too many fails as surely as one too few.
    told.removeIf([](const QString &line) { return !line.startsWith(QStringLiteral("Not moving ")); });
    EXPECT_EQ(told, expected);

    // exists() follows links, so for share/help/pellow and share/pellow/link it needs both the
    // link and its target to be there.
    for (const char *file : {"share/applications/other-program.desktop", "bin/other-program", "share/help/pellow",
                             "share/pellow/link", "share/pellow/fifo"})
        EXPECT_TRUE(QFileInfo::exists(prefix + QLatin1Char('/') + QLatin1String(file))) << file;
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/docs/README.md")));
    EXPECT_TRUE(QFileInfo::exists(elsewhere + QStringLiteral("/secret")));
    for (const char *file : {"bin/pellow", "share/applications/pellow.desktop", "share/pellow/installed-files"})
        EXPECT_FALSE(QFileInfo::exists(prefix + QLatin1Char('/') + QLatin1String(file))) << file;
    const QStringList inTrash = QDir(home + QStringLiteral("/.local/share/Trash/files")).entryList(QDir::Files);
    // entryList() sorts by name, hence this order. The full comparison also shows that nothing
    // besides the three accepted files reached the Trash.
    EXPECT_EQ(inTrash, (QStringList{QStringLiteral("installed-files"), QStringLiteral("pellow"),
                                    QStringLiteral("pellow.desktop")}));
}

TEST_F(LinuxUninstallTest, systemInstallationIsLeftToThePackageManager)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving files to another user needs root";
    // Only the executable gets another owner, yet README.md, still the running user's, is expected
    // to stay as well: the executable's owner decides for the whole installation.
    ASSERT_EQ(::chown(QFile::encodeName(prefix + QStringLiteral("/bin/pellow")).constData(), 65534, 65534), 0);
    uninstall();
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(QFileInfo::exists(prefix + QStringLiteral("/bin/pellow")));
    EXPECT_TRUE(QFileInfo::exists(prefix + QStringLiteral("/share/doc/pellow/README.md")));
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.local/share/Trash/files")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Settings"), log::Level::Info,
                              QStringLiteral("Pellow's files in %1 belong to the system: remove the package with "
                                             "the package manager")
                                  .arg(prefix)));
    // The user's settings go all the same.
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.config/pellow")));
}

TEST_F(LinuxUninstallTest, aBuildTreeIsNotAnInstallation)
{
    // Nothing exists at this path, neither an executable nor a list, and no stored data folders
    // are passed.
    LinuxSelfRemoval removal(scratch.filePath(QStringLiteral("build/pellow")), {});
    bool done = false;
    removal.moveInstalledFilesToTrash([&] { done = true; });
    // The callback has to run even when there is nothing to move, because the uninstaller quits
    // only from it.
    EXPECT_TRUE(done);
    EXPECT_FALSE(QFileInfo::exists(home + QStringLiteral("/.local/share/Trash")));
}

} // namespace

namespace {

// The fake removal deletes nothing, so the key's disappearance can't be its work: the uninstaller
// has to see to the key apart from removeStoredData(). The key lies in the same folder as the
// preferences file.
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
