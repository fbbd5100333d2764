/*
 * Drives the two decisions behind registering Pellow as a login item: whether the default is still
 * to be applied, and whether an executable counts as installed. The first test runs real
 * Preferences in a temporary folder against a fake login item, then reads the outcome from the
 * call count, the stored key and the log. The second builds small folder trees and asks about
 * paths in them. Both are tables, and every row starts from its own expected result.
 */
#include "app/LaunchAtLoginDefault.h"
#include "core/Preferences.h"
#include "platform/LoginItem.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pellow;

namespace {

struct FakeLoginItem : LoginItem {
    bool enabled = false;
    // While this is set, registerItem() hands it back and leaves enabled as it was, so a refused
    // registration still counts as a call but never looks like a success.
    std::optional<QString> failure;
    int registrations = 0;
    bool isEnabled() const override { return enabled; }
    std::optional<QString> registerItem() override
    {
        ++registrations;
        if (!failure)
            enabled = true;
        return failure;
    }
    std::optional<QString> unregisterItem() override { return std::nullopt; }
};

} // namespace

TEST(LaunchAtLoginDefault, appliesOnceAndRetriesAfterAFailure)
{
    struct Case {
        const char *name;
        bool keyPresent;
        bool alreadyEnabled;
        std::optional<QString> failure;
        int expectedRegistrations;
        bool expectedKey;
        bool expectedErrorLine;
    };
    const Case cases[] = {
        {"first launch registers", false, false, std::nullopt, 1, true, false},
        {"already enabled only records", false, true, std::nullopt, 0, true, false},
        {"user chose before: nothing", true, false, std::nullopt, 0, true, false},
        {"failure logs and leaves the key unset", false, false, QStringLiteral("denied"), 1, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        Preferences prefs(dir.filePath(QStringLiteral("p.json")));
        if (c.keyPresent)
            prefs.setValue(PreferenceKeys::didConfigureLaunchAtLoginDefault, true);
        FakeLoginItem item;
        item.enabled = c.alreadyEnabled;
        item.failure = c.failure;
        test::LogCapture capture;
        configureLaunchAtLoginDefault(prefs, item);
        EXPECT_EQ(item.registrations, c.expectedRegistrations);
        // The key's presence is what stops a later attempt. After "denied" it has to be absent, so
        // that the next launch tries again.
        EXPECT_EQ(prefs.contains(PreferenceKeys::didConfigureLaunchAtLoginDefault), c.expectedKey);
        // Compared with EXPECT_EQ so that the first three rows also require the line to be
        // missing.
        EXPECT_EQ(capture.contains(QStringLiteral("AppDelegate"), log::Level::Error,
                                   QStringLiteral("Launch at login default error: denied")),
                  c.expectedErrorLine);
    }
}

TEST(LaunchAtLoginDefault, onlyAnInstalledExecutableCounts)
{
    QTemporaryDir root;
    // Yields false when the file can't be opened or is written short. With no bytes given, write()
    // returns 0, which equals the empty size, so an empty file counts as written.
    const auto writeFile = [&root](const QString &relative, const QByteArray &bytes = {}) {
        const QString path = root.filePath(relative);
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    const QByteArray listed("bin/pellow\nshare/pellow/installed-files\n");
    for (const char *prefix : {"installed", "unlisted", "nolist"})
        ASSERT_TRUE(writeFile(QStringLiteral("%1/bin/pellow").arg(QLatin1String(prefix))));
    ASSERT_TRUE(writeFile(QStringLiteral("installed/share/pellow/installed-files"), listed));
    ASSERT_TRUE(writeFile(QStringLiteral("unlisted/share/pellow/installed-files"), "bin/other\n"));
    ASSERT_TRUE(writeFile(QStringLiteral("src/build/pellow")));
    // This list lies under the build folder and does name the file beside it, yet the row for
    // src/build/pellow expects false: a matching list alone doesn't make an installation.
    ASSERT_TRUE(writeFile(QStringLiteral("src/build/share/pellow/installed-files"), "pellow\n"));
    struct Case {
        const char *name;
        const char *executable;
        bool installed;
    };
    const Case cases[] = {
        {"in <prefix>/bin and listed", "installed/bin/pellow", true},
        {"listed under another name", "unlisted/bin/pellow", false},
        {"in a bin folder with no list", "nolist/bin/pellow", false},
        {"in the build folder", "src/build/pellow", false},
        {"not there at all", "installed/bin/pellow-old", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isInstalledExecutable(root.filePath(QLatin1String(c.executable))), c.installed);
    }
}
