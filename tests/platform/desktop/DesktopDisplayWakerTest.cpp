#include "DesktopTestSupport.h"

#include "platform/linux/desktop/DesktopDisplayWaker.h"

#include <gtest/gtest.h>

namespace pellow::test {
namespace {

const QString kSimulate = QStringLiteral("SimulateUserActivity");

class DesktopDisplayWakerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.isRunning()); }

    int calls(const QString &service, const QString &path) { return bus.methodCalls(service, path, kSimulate).size(); }

    DBusTestBus bus;
};

TEST_F(DesktopDisplayWakerTest, AsksTheFreedesktopScreenSaverFirst)
{
    ASSERT_TRUE(bus.startTemplate(fixture(QStringLiteral("freedesktop_screensaver.py")), kFreedesktopScreenSaver));
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("gnome_screensaver"), kGnomeScreenSaver));
    DesktopDisplayWaker waker(bus.connection());

    waker.wakeDisplay();
    ASSERT_TRUE(waitFor([&] { return calls(kFreedesktopScreenSaver, kFreedesktopPath) == 1; }));
    settle(bus, kFreedesktopScreenSaver, kFreedesktopPath);
    settle(bus, kGnomeScreenSaver, kGnomePath);
    EXPECT_EQ(calls(kGnomeScreenSaver, kGnomePath), 0);
}

TEST_F(DesktopDisplayWakerTest, FallsBackToGnomeWhenFreedesktopFails)
{
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("gnome_screensaver"), kGnomeScreenSaver));
    DesktopDisplayWaker waker(bus.connection());

    waker.wakeDisplay();
    EXPECT_TRUE(waitFor([&] { return calls(kGnomeScreenSaver, kGnomePath) == 1; }));
}

TEST_F(DesktopDisplayWakerTest, WithoutAnyScreenSaverNothingHappens)
{
    const QDBusConnection noBus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                QStringLiteral("pellow-test-no-bus"));
    DesktopDisplayWaker onBus(bus.connection());
    DesktopDisplayWaker offBus(noBus);
    onBus.wakeDisplay();
    offBus.wakeDisplay();
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    SUCCEED();
}

} // namespace
} // namespace pellow::test
