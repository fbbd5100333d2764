#include "app/LaunchAtLoginDefault.h"
#include "platform/LoginItem.h"
#include "core/Preferences.h"
#include "support/LogCapture.h"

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
