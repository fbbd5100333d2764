#include "app/LaunchAtLoginDefault.h"
#include "platform/LoginItem.h"
#include "core/Preferences.h"
#include "support/LogCapture.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace pellow;

namespace {

struct FakeLoginItem : LoginItem {
    bool enabled = false;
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
        EXPECT_EQ(prefs.contains(PreferenceKeys::didConfigureLaunchAtLoginDefault), c.expectedKey);
        EXPECT_EQ(capture.contains(QStringLiteral("AppDelegate"), log::Level::Error,
                                   QStringLiteral("Launch at login default error: denied")),
                  c.expectedErrorLine);
    }
}

TEST(LaunchAtLoginDefault, onlyAnInstalledExecutableCounts)
{
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("prefix/bin"));
    const QString build = root.filePath(QStringLiteral("src/build"));
    for (const QString &folder : {bin, build, root.filePath(QStringLiteral("elsewhere"))})
        QDir().mkpath(folder);
    for (const QString &file : {bin + QStringLiteral("/pellow"), build + QStringLiteral("/pellow"),
                                root.filePath(QStringLiteral("elsewhere/pellow"))}) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFile::link(bin, root.filePath(QStringLiteral("bin-link")));
    const ExecutableLocations locations{bin, build};
    struct Case {
        const char *name;
        QString executable;
        ExecutableLocations locations;
        bool installed;
    };
    const Case cases[] = {
        {"in the install folder", bin + QStringLiteral("/pellow"), locations, true},
        {"through a link to it", root.filePath(QStringLiteral("bin-link/pellow")), locations, true},
        {"in the build folder", build + QStringLiteral("/pellow"), locations, false},
        {"copied elsewhere", root.filePath(QStringLiteral("elsewhere/pellow")), locations, false},
        {"installed into the build folder", build + QStringLiteral("/pellow"), {build, build}, false},
        {"installed inside the build folder", bin + QStringLiteral("/pellow"), {bin, root.path()}, false},
        {"an install folder that does not exist", bin + QStringLiteral("/pellow"), {root.filePath("none"), build}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isInstalledExecutable(c.executable, c.locations), c.installed);
    }
}
