/*
 * Checks how named log categories work together with Qt's filter rules. Each test sends lines
 * through pellow::log and reads back from a LogCapture which of them came through. Filter rules
 * are global to the process, so tests that set them hold a RulesReset.
 */
#include "core/Log.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <QLoggingCategory>

#include <thread>
#include <vector>

using namespace pellow;

namespace {

// Filter rules outlive the test that sets them. The destructor replaces them on every way out of
// the test, so a rule from here does not mute lines in a later test.
struct RulesReset {
    ~RulesReset() { QLoggingCategory::setFilterRules(QString()); }
};

} // namespace

// The Qt category is made on first use: rules by its full name must hold
// both for a category not used yet and for one already in use.
TEST(LogCategory, filterRulesApplyBeforeAndAfterFirstUse)
{
    RulesReset reset;
    test::LogCapture capture;
    QLoggingCategory::setFilterRules(QStringLiteral("quendal.pellow.app.macos.Settings.info=false"));
    log::info(log::Settings, "hidden");
    log::error(log::Settings, "shown error");
    log::info(log::Notifications, "shown before");

    // A call to setFilterRules replaces the earlier rules as a whole. The Settings rule ends here,
    // which is why "shown again" is expected below.
    QLoggingCategory::setFilterRules(QStringLiteral("quendal.pellow.app.macos.Notifications.info=false"));
    log::info(log::Notifications, "hidden after");
    log::info(log::Settings, "shown again");

    EXPECT_EQ(capture.messages(QStringLiteral("Settings")),
              (QStringList{QStringLiteral("shown error"), QStringLiteral("shown again")}));
    EXPECT_EQ(capture.messages(QStringLiteral("Notifications")), QStringList{QStringLiteral("shown before")});
    EXPECT_STREQ(log::Settings.qt().categoryName(), "quendal.pellow.app.macos.Settings");
}

TEST(LogCategory, firstUseFromManyThreadsAtOnceMakesOneCategory)
{
    test::LogCapture capture;
    constexpr int kThreads = 8;
    std::vector<std::thread> threads;
    // Sized before the threads start, so each thread writes its own element and the vector never
    // moves its storage under them.
    std::vector<const QLoggingCategory *> seen(kThreads);
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([i, &seen] {
            seen[i] = &log::BluetoothConnector.qt();
            log::info(log::BluetoothConnector, "thread %d", i);
        });
    for (std::thread &thread : threads)
        thread.join();

    for (const QLoggingCategory *category : seen)
        EXPECT_EQ(category, seen.front());
    // The order of the eight lines is up to the scheduler, so their number is compared and not
    // their text.
    EXPECT_EQ(capture.messages(QStringLiteral("BluetoothConnector")).size(), kThreads);
}

// Debug lines cost nothing unless a rule turns them on for their category.
TEST(LogCategory, debugLinesAreOffUntilARuleTurnsThemOn)
{
    RulesReset reset;
    test::LogCapture capture;
    log::debug(log::NetworkService, "hidden %d", 1);
    QLoggingCategory::setFilterRules(QStringLiteral("quendal.pellow.app.macos.NetworkService.debug=true"));
    log::debug(log::NetworkService, "shown %d", 2);

    EXPECT_EQ(capture.messages(QStringLiteral("NetworkService")), QStringList{QStringLiteral("shown 2")});
    EXPECT_TRUE(capture.contains(QStringLiteral("NetworkService"), log::Level::Debug, QStringLiteral("shown 2")));
}
