/*
 * Checks which desktop service DesktopDisplayWaker uses to wake the display, with mock services on
 * a private D-Bus. A WakeCase picks the services that are present and names the one that should
 * take the wake. Mutter is started in every case with its displays off, so its PowerSaveMode also
 * shows whether the waker went on to it needlessly. Mocks must be up before wakeDisplay() is
 * called, and checks that something did not happen come after settle().
 */
#include "DesktopTestSupport.h"

#include "platform/linux/desktop/DesktopDisplayWaker.h"

#include <QDBusVariant>

#include <gtest/gtest.h>

namespace pellow::test {
namespace {

const QString kSimulate = QStringLiteral("SimulateUserActivity");
// Starting value of the mock's PowerSaveMode. It has to differ from 0, the value a wake through
// Mutter leaves behind, or the two could not be told apart.
constexpr int kDisplaysOff = 3;

// With inhibitOnly the name is on the bus but the mock does not take the wake call, so the waker
// must go on to the next service although this one exists.
enum class Freedesktop { absent, locker, inhibitOnly /* GNOME's settings-daemon proxy */ };
enum class Woken { freedesktop, gnome, mutter };

struct WakeCase {
    const char *label;
    Freedesktop freedesktop;
    bool gnomeScreenSaver; // the org.gnome.ScreenSaver name, with SimulateUserActivity
    bool gnomeShell;       // GNOME Shell 43's shield: no SimulateUserActivity
    Woken woken;
};

void PrintTo(const WakeCase &c, std::ostream *os)
{
    *os << c.label;
}

class DesktopDisplayWakerTest : public ::testing::TestWithParam<WakeCase> {
protected:
    void SetUp() override { ASSERT_TRUE(bus.isRunning()); }

    int calls(const QString &service, const QString &path) { return bus.methodCalls(service, path, kSimulate).size(); }

    int powerSaveMode()
    {
        // Properties.Get returns its value wrapped in a variant, hence the two steps of unwrapping
        // below. A reply without arguments gives -1, which equals neither 0 nor kDisplaysOff.
        const QDBusMessage reply = bus.call(kMutter, kMutterPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                            QStringLiteral("Get"), {kMutter, QStringLiteral("PowerSaveMode")});
        if (reply.arguments().isEmpty())
            return -1;
        return reply.arguments().constFirst().value<QDBusVariant>().variant().toInt();
    }

    DBusTestBus bus;
};

TEST_P(DesktopDisplayWakerTest, WakesThroughTheFirstServiceThatTakesIt)
{
    const WakeCase &c = GetParam();
    if (c.freedesktop != Freedesktop::absent) {
        const QString parameters = c.freedesktop == Freedesktop::inhibitOnly ? R"({"InhibitOnly": true})" : "";
        ASSERT_TRUE(bus.startTemplate(fixture(QStringLiteral("freedesktop_screensaver.py")), kFreedesktopScreenSaver,
                                      parameters));
    }
    if (c.gnomeScreenSaver) {
        ASSERT_TRUE(bus.startTemplate(QStringLiteral("gnome_screensaver"), kGnomeScreenSaver));
    }
    if (c.gnomeShell) {
        ASSERT_TRUE(bus.startTemplate(fixture(QStringLiteral("gnome_shell_screenshield.py")), kGnomeShellScreenShield));
    }
    ASSERT_TRUE(bus.startTemplate(fixture(QStringLiteral("mutter_display_config.py")), kMutter,
                                  QStringLiteral(R"({"PowerSaveMode": %1})").arg(kDisplaysOff)));
    DesktopDisplayWaker waker(bus.connection());

    waker.wakeDisplay();
    // wakeDisplay() returns before the service has handled the call, so the effect is waited for
    // and not read at once.
    switch (c.woken) {
    case Woken::freedesktop:
        ASSERT_TRUE(waitFor([&] { return calls(kFreedesktopScreenSaver, kFreedesktopPath) == 1; }));
        break;
    case Woken::gnome:
        ASSERT_TRUE(waitFor([&] { return calls(kGnomeScreenSaver, kGnomePath) == 1; }));
        break;
    case Woken::mutter:
        ASSERT_TRUE(waitFor([&] { return powerSaveMode() == 0; }));
        break;
    }
    // A second wake through another service could still be on its way. The round trip gives it
    // time to arrive before the checks that nothing more happened.
    settle(bus, kMutter, kMutterPath);
    if (c.woken != Woken::mutter) {
        EXPECT_EQ(powerSaveMode(), kDisplaysOff) << "woken once, through one service";
    }
    // Only KdeOrXfce has both screensaver names on the bus; there the GNOME one must be left
    // alone.
    if (c.woken == Woken::freedesktop && c.gnomeScreenSaver) {
        EXPECT_EQ(calls(kGnomeScreenSaver, kGnomePath), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Desktops, DesktopDisplayWakerTest,
    ::testing::Values(WakeCase{"KdeOrXfce", Freedesktop::locker, true, false, Woken::freedesktop},
                      WakeCase{"GnomeScreenSaverName", Freedesktop::absent, true, false, Woken::gnome},
                      WakeCase{"GnomeShell43", Freedesktop::inhibitOnly, false, true, Woken::mutter},
                      WakeCase{"MutterAlone", Freedesktop::absent, false, false, Woken::mutter}),
    [](const ::testing::TestParamInfo<WakeCase> &info) { return std::string(info.param.label); });

TEST(DesktopDisplayWakerWithoutServicesTest, NothingHappens)
{
    DBusTestBus bus;
    ASSERT_TRUE(bus.isRunning());
    const QDBusConnection noBus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                QStringLiteral("pellow-test-no-bus"));
    DesktopDisplayWaker onBus(bus.connection());
    DesktopDisplayWaker offBus(noBus);
    onBus.wakeDisplay();
    offBus.wakeDisplay();
    // Runs the event loop for at most 20 times 20 ms, so that late error replies are handled while
    // both wakers still exist. Getting through this without a crash is the whole test.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    SUCCEED();
}

} // namespace
} // namespace pellow::test
