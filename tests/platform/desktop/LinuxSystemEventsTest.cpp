/*
 * Drives LinuxSystemEvents with mock logind, screensaver and Mutter services on a private D-Bus,
 * and with a script in place of xscreensaver's watch command. The fixture connects the six
 * SystemEvents signals to one list, seen, so a test compares both the events and their order. Most
 * tests start the mocks, call startEvents(), wait until the starting state has been read, and only
 * then change a mock. Checks that nothing more happened come after settle() or some rounds of the
 * event loop.
 */
#include "DesktopTestSupport.h"

#include "core/VirtualClock.h"
#include "platform/linux/desktop/LinuxSystemEvents.h"
#include "support/LogCapture.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace pellow::test {
namespace {

const QString kManagerInterface = QStringLiteral("org.freedesktop.login1.Manager");
const QString kSessionPath = QStringLiteral("/org/freedesktop/login1/session/c1");
// Compared with the log as a whole message, so it has to match the logged text word for word.
const QString kDisplayNotReported =
    QStringLiteral("Display sleep and wake are not reported by this desktop; those events are off");

class LinuxSystemEventsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(bus.isRunning()); }

    void startLogind()
    {
        // The template knows no sessions by itself. Adding "c1" creates the object at
        // kSessionPath, which the lock tests read and signal from. A test that restarts logind
        // calls this again, since the session goes away with the mock.
        ASSERT_TRUE(bus.startTemplate(QStringLiteral("logind"), kLogind));
        bus.call(kLogind, kLogindPath, kMockInterface, QStringLiteral("AddSession"),
                 {QStringLiteral("c1"), QStringLiteral("seat0"), 1000u, QStringLiteral("ann"), true});
    }

    void startEvents(const QDBusConnection &sessionBus, const QString &sessionId = QStringLiteral("c1"))
    {
        // The constructor takes the buses, the session id and the xscreensaver command, so a test
        // must set xscreensaverCommand before it calls this.
        events =
            std::make_unique<LinuxSystemEvents>(bus.connection(), sessionBus, sessionId, xscreensaverCommand, clock);
        const std::pair<void (SystemEvents::*)(), const char *> signalNames[] = {
            {&SystemEvents::systemWillSleep, "systemWillSleep"}, {&SystemEvents::systemDidWake, "systemDidWake"},
            {&SystemEvents::screensDidSleep, "screensDidSleep"}, {&SystemEvents::screensDidWake, "screensDidWake"},
            {&SystemEvents::screenLocked, "screenLocked"},       {&SystemEvents::screenUnlocked, "screenUnlocked"},
        };
        // The init-capture name = name is needed because C++17 does not let a lambda capture a
        // structured binding directly. The events object is also the context of each connection,
        // so the connections end with it.
        for (const auto &[signal, name] : signalNames)
            QObject::connect(events.get(), signal, events.get(), [this, name = name] { seen << name; });
    }
    // One private bus plays both the system bus and the session bus unless a test passes another
    // one.
    void startEvents() { startEvents(bus.connection()); }

    int inhibitorCount() const
    {
        const QDBusMessage reply = bus.call(kLogind, kLogindPath, kManagerInterface, QStringLiteral("ListInhibitors"));
        // Gives -1 when logind returned nothing, so a failed call is not mistaken for zero
        // inhibitors.
        if (reply.arguments().isEmpty())
            return -1;
        const QDBusArgument list = reply.arguments().constFirst().value<QDBusArgument>();
        int count = 0;
        list.beginArray();
        // The list is an array of structures, and the reader moves on only by taking in a whole
        // entry. All six fields are therefore read although just the number of entries matters.
        while (!list.atEnd()) {
            QString what, who, why, mode;
            uint uid = 0, pid = 0;
            list.beginStructure();
            list >> what >> who >> why >> mode >> uid >> pid;
            list.endStructure();
            ++count;
        }
        list.endArray();
        return count;
    }

    void emitPrepareForSleep(bool start)
    {
        // The mock emits the signal itself, so it arrives with logind as its sender. A signal sent
        // from the test's own connection is ignored, as IgnoresSleepSignalFromAnotherSender shows.
        bus.call(kLogind, kLogindPath, kMockInterface, QStringLiteral("EmitSignal"),
                 {kManagerInterface, QStringLiteral("PrepareForSleep"), QStringLiteral("b"), QVariantList{start}});
    }

    void setScreenSaverActive(const QString &service, const QString &path, bool active)
    {
        // The service name is passed as the interface too, which holds for the two screensavers
        // used here. GNOME Shell's shield has a different interface name, so ScreenSaverLockTest
        // makes the call itself.
        bus.call(service, path, service, QStringLiteral("SetActive"), {active});
    }

    void setLockedHint(bool locked)
    {
        bus.call(kLogind, kSessionPath, QStringLiteral("org.freedesktop.login1.Session"),
                 QStringLiteral("SetLockedHint"), {locked});
    }

    void setPowerSaveMode(int mode)
    {
        // Goes through the mock's control interface, which stores the value and also emits
        // PropertiesChanged, the signal a watcher follows.
        bus.call(kMutter, kMutterPath, kMockInterface, QStringLiteral("UpdateProperties"),
                 {kMutter, QVariantMap{{QStringLiteral("PowerSaveMode"), mode}}});
    }

    // The events follow a service once it has read that service's state.
    bool waitUntilRead(const QString &service, const QString &logLine)
    {
        // The mock logs the calls it receives, so this line proves that the first read has taken
        // place. A change made earlier could be taken for the starting state, which gives no
        // event, and the test would then wait in vain.
        return waitFor([&] { return bus.mockLog(service).contains(logLine); });
    }

    LogCapture logs;
    DBusTestBus bus;
    // Stays empty except in the xscreensaver tests.
    QString xscreensaverCommand;
    // Moves only when a test advances it, so the periodic check of xscreensaver never depends on
    // real time.
    VirtualClock clock;
    // Declared after the bus and the clock, and so destroyed before them.
    std::unique_ptr<LinuxSystemEvents> events;
    QStringList seen;
};

TEST_F(LinuxSystemEventsTest, HoldsSleepInhibitorUntilAllowedAndTakesItAgainAfterWake)
{
    startLogind();
    startEvents();
    // The inhibitor is taken by an asynchronous call, so the count is polled and not read once.
    ASSERT_TRUE(waitFor([&] { return inhibitorCount() == 1; }));
    const QList<QVariantList> inhibits = bus.methodCalls(kLogind, kLogindPath, QStringLiteral("Inhibit"));
    ASSERT_EQ(inhibits.size(), 1);
    // The arguments are what, who, why and mode. "delay" asks logind to hold the sleep back for a
    // limited time, which leaves room to release the devices without forbidding sleep.
    EXPECT_EQ(inhibits.first(),
              (QVariantList{QStringLiteral("sleep"), QStringLiteral("Pellow"),
                            QStringLiteral("Release the shared input devices"), QStringLiteral("delay")}));

    emitPrepareForSleep(true);
    ASSERT_TRUE(waitFor([&] { return seen == QStringList{"systemWillSleep"}; }));
    // Announcing the sleep must not drop the inhibitor by itself: logind would then go on at once,
    // before the release is done. Only allowSleep() gives it up.
    EXPECT_EQ(inhibitorCount(), 1) << "the release needs the grace period";

    events->allowSleep();
    ASSERT_TRUE(waitFor([&] { return inhibitorCount() == 0; }));

    emitPrepareForSleep(false);
    ASSERT_TRUE(waitFor([&] { return seen == QStringList({"systemWillSleep", "systemDidWake"}); }));
    EXPECT_TRUE(waitFor([&] { return inhibitorCount() == 1; }));
    // One call at the start and one after the wake. A larger number would mean that the inhibitor
    // was taken again somewhere in between.
    EXPECT_EQ(bus.methodCalls(kLogind, kLogindPath, QStringLiteral("Inhibit")).size(), 2);
}

TEST_F(LinuxSystemEventsTest, RepeatedSleepSignalsAreOneEventEach)
{
    startLogind();
    startEvents();
    ASSERT_TRUE(waitFor([&] { return inhibitorCount() == 1; }));

    emitPrepareForSleep(true);
    emitPrepareForSleep(true);
    emitPrepareForSleep(false);
    emitPrepareForSleep(false);
    // Waiting for two events would end too early to see a third or fourth. Settling lets all four
    // signals through before the list is compared.
    settle(bus, kLogind, kLogindPath);
    EXPECT_EQ(seen, QStringList({"systemWillSleep", "systemDidWake"}));
}

TEST_F(LinuxSystemEventsTest, IgnoresSleepSignalFromAnotherSender)
{
    startLogind();
    startEvents();
    ASSERT_TRUE(waitFor([&] { return inhibitorCount() == 1; }));

    QDBusMessage forged = QDBusMessage::createSignal(kLogindPath, kManagerInterface, QStringLiteral("PrepareForSleep"));
    forged << true;
    // Path, interface, member and argument are those of the real signal; only the sender differs.
    // The test would fail if signals were matched without looking at who sent them.
    bus.connection().send(forged);
    settle(bus, kLogind, kLogindPath);
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(LinuxSystemEventsTest, AllowSleepWhileAwakeKeepsTheInhibitor)
{
    startLogind();
    startEvents();
    ASSERT_TRUE(waitFor([&] { return inhibitorCount() == 1; }));

    // No sleep has been announced, so there is nothing to let through. Giving up the inhibitor
    // here would leave the next sleep without its delay.
    events->allowSleep();
    settle(bus, kLogind, kLogindPath);
    EXPECT_EQ(inhibitorCount(), 1);
}

TEST_F(LinuxSystemEventsTest, TakesTheInhibitorAgainWhenLogindRestarts)
{
    startLogind();
    startEvents();
    ASSERT_TRUE(waitFor([&] { return inhibitorCount() == 1; }));

    // The old inhibitor disappears with the old mock, so a count of 1 after the restart can come
    // only from a new Inhibit call.
    ASSERT_TRUE(bus.stopTemplate(kLogind));
    startLogind();
    EXPECT_TRUE(waitFor([&] { return inhibitorCount() == 1; }));

    // The new logind has another unique bus name. Seeing this event shows that signals from the
    // new owner are accepted, not just that the inhibitor came back.
    emitPrepareForSleep(true);
    EXPECT_TRUE(waitFor([&] { return seen == QStringList{"systemWillSleep"}; }));
}

TEST_F(LinuxSystemEventsTest, OneLockAndOneUnlockAcrossLockedHintAndScreensavers)
{
    startLogind();
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("gnome_screensaver"), kGnomeScreenSaver));
    ASSERT_TRUE(bus.startTemplate(fixture(QStringLiteral("freedesktop_screensaver.py")), kFreedesktopScreenSaver));
    startEvents();
    // All three sources have to be read first, or one of the changes below could pass as its
    // starting state.
    ASSERT_TRUE(waitUntilRead(kLogind, QStringLiteral("Get ") + kSessionPath));
    ASSERT_TRUE(waitUntilRead(kGnomeScreenSaver, QStringLiteral("GetActive")));
    ASSERT_TRUE(waitUntilRead(kFreedesktopScreenSaver, QStringLiteral("GetActive")));

    // Three sources report the same lock. The first one makes the event and the other two only add
    // to what is already locked.
    setScreenSaverActive(kGnomeScreenSaver, kGnomePath, true);
    setLockedHint(true);
    setScreenSaverActive(kFreedesktopScreenSaver, kFreedesktopPath, true);
    ASSERT_TRUE(waitFor([&] { return !seen.isEmpty(); }));
    settle(bus, kLogind, kLogindPath);
    EXPECT_EQ(seen, QStringList{"screenLocked"});

    // Still locked while any source says so.
    setScreenSaverActive(kGnomeScreenSaver, kGnomePath, false);
    setLockedHint(false);
    // Two of the three sources are free again while the freedesktop screensaver is still active,
    // so no unlock may appear.
    settle(bus, kGnomeScreenSaver, kGnomePath);
    EXPECT_EQ(seen, QStringList{"screenLocked"});

    setScreenSaverActive(kFreedesktopScreenSaver, kFreedesktopPath, false);
    ASSERT_TRUE(waitFor([&] { return seen.size() == 2; }));
    // Gives a second unlock time to show up, since the wait above ends as soon as there are two
    // entries.
    settle(bus, kLogind, kLogindPath);
    EXPECT_EQ(seen, QStringList({"screenLocked", "screenUnlocked"}));
}

TEST_F(LinuxSystemEventsTest, LockedHintAloneLocksAndUnlocks)
{
    startLogind();
    startEvents();
    ASSERT_TRUE(waitUntilRead(kLogind, QStringLiteral("Get ") + kSessionPath));

    // No screensaver is on the bus, so both events can come only from logind's LockedHint.
    setLockedHint(true);
    ASSERT_TRUE(waitFor([&] { return seen == QStringList{"screenLocked"}; }));
    setLockedHint(false);
    ASSERT_TRUE(waitFor([&] { return seen == QStringList({"screenLocked", "screenUnlocked"}); }));
}

TEST_F(LinuxSystemEventsTest, WithoutSessionIdFindsTheSessionByProcess)
{
    startLogind();
    // The logind template has no GetSessionByPID; answer with the session added above.
    bus.call(kLogind, kLogindPath, kMockInterface, QStringLiteral("AddMethod"),
             {kManagerInterface, QStringLiteral("GetSessionByPID"), QStringLiteral("u"), QStringLiteral("o"),
              QStringLiteral("ret = '%1'").arg(kSessionPath)});
    // An empty id stands for a process that was not told its session, so the session has to be
    // asked for.
    startEvents(bus.connection(), QString());
    ASSERT_TRUE(waitUntilRead(kLogind, QStringLiteral("Get ") + kSessionPath));
    // The lookup by process succeeded, so the fallback through GetSession must not be used.
    EXPECT_EQ(bus.methodCalls(kLogind, kLogindPath, QStringLiteral("GetSession")).size(), 0);
    ASSERT_EQ(bus.methodCalls(kLogind, kLogindPath, QStringLiteral("GetSessionByPID")).size(), 1);

    setLockedHint(true);
    EXPECT_TRUE(waitFor([&] { return seen == QStringList{"screenLocked"}; }));
}

TEST_F(LinuxSystemEventsTest, OutsideAnySessionTakesTheUsersGraphicalSession)
{
    startLogind();
    // Started by the user's service manager: no session id, and the process belongs to no session.
    bus.call(kLogind, kLogindPath, kMockInterface, QStringLiteral("AddMethod"),
             {kManagerInterface, QStringLiteral("GetSessionByPID"), QStringLiteral("u"), QStringLiteral("o"),
              QStringLiteral("raise dbus.exceptions.DBusException('not in a session', "
                             "name='org.freedesktop.login1.NoSessionForPID')")});
    // The mock's answer depends on the argument: "auto" leads to session c1, and any other id to a
    // path made from that id. Asking for something else would therefore miss the session whose
    // state the test waits for.
    bus.call(kLogind, kLogindPath, kMockInterface, QStringLiteral("AddMethod"),
             {kManagerInterface, QStringLiteral("GetSession"), QStringLiteral("s"), QStringLiteral("o"),
              QStringLiteral("ret = '/org/freedesktop/login1/session/' + ('c1' if args[0] == 'auto' else args[0])")});
    startEvents(bus.connection(), QString());
    ASSERT_TRUE(waitUntilRead(kLogind, QStringLiteral("Get ") + kSessionPath));
    // Exactly one call, with "auto" as its argument, after the lookup by process has failed with
    // NoSessionForPID.
    EXPECT_EQ(bus.methodCalls(kLogind, kLogindPath, QStringLiteral("GetSession")),
              QList<QVariantList>{{QStringLiteral("auto")}});

    setLockedHint(true);
    EXPECT_TRUE(waitFor([&] { return seen == QStringList{"screenLocked"}; }));
}

struct ScreenSaverCase {
    const char *label;
    QString templateName; // a dbusmock template, or a fixture file (*.py)
    // Bus name that the mock owns and whose log is watched. It is kept apart from the interface
    // because the two differ for GNOME Shell's shield.
    QString service;
    QString interface;
    QString path; // where SetActive is called
    QString parameters;
};

void PrintTo(const ScreenSaverCase &c, std::ostream *os)
{
    *os << c.label;
}

class ScreenSaverLockTest : public LinuxSystemEventsTest, public ::testing::WithParamInterface<ScreenSaverCase> {};

TEST_P(ScreenSaverLockTest, OneLockAndOneUnlockFromTheScreenSaverAlone)
{
    const ScreenSaverCase &c = GetParam();
    // A name ending in .py becomes a path in the fixtures directory; any other name goes to
    // dbusmock as one of its own templates.
    const QString mock = c.templateName.endsWith(QStringLiteral(".py")) ? fixture(c.templateName) : c.templateName;
    ASSERT_TRUE(bus.startTemplate(mock, c.service, c.parameters));
    startEvents();
    ASSERT_TRUE(waitUntilRead(c.service, QStringLiteral("GetActive")));

    bus.call(c.service, c.path, c.interface, QStringLiteral("SetActive"), {true});
    ASSERT_TRUE(waitFor([&] { return !seen.isEmpty(); }));
    bus.call(c.service, c.path, c.interface, QStringLiteral("SetActive"), {false});
    // Waits for two or more, not exactly two: a surplus event then shows up in the comparison
    // below instead of as a timeout.
    ASSERT_TRUE(waitFor([&] { return seen.size() >= 2; }));
    settle(bus, c.service, c.path);
    EXPECT_EQ(seen, QStringList({"screenLocked", "screenUnlocked"}));
}

// KdeOnBothPaths is the case where one change is signalled twice, once from each path, and still
// has to count as one lock and one unlock. GnomeShellScreenShield owns one name but answers on the
// interface and path of another.
INSTANTIATE_TEST_SUITE_P(
    Desktops, ScreenSaverLockTest,
    ::testing::Values(
        ScreenSaverCase{"Freedesktop",
                        "freedesktop_screensaver.py",
                        kFreedesktopScreenSaver,
                        kFreedesktopScreenSaver,
                        kFreedesktopPath,
                        {}},
        // KDE's locker signals from /ScreenSaver and /org/freedesktop/ScreenSaver alike.
        ScreenSaverCase{"KdeOnBothPaths", "freedesktop_screensaver.py", kFreedesktopScreenSaver,
                        kFreedesktopScreenSaver, QStringLiteral("/ScreenSaver"),
                        QStringLiteral(R"({"AlsoOnScreenSaverPath": true})")},
        ScreenSaverCase{
            "GnomeScreenSaverName", "gnome_screensaver", kGnomeScreenSaver, kGnomeScreenSaver, kGnomePath, {}},
        // GNOME Shell 43 without its on-demand org.gnome.ScreenSaver proxy running.
        ScreenSaverCase{"GnomeShellScreenShield",
                        "gnome_shell_screenshield.py",
                        kGnomeShellScreenShield,
                        kGnomeScreenSaver,
                        kGnomePath,
                        {}}),
    [](const ::testing::TestParamInfo<ScreenSaverCase> &info) { return std::string(info.param.label); });

TEST_F(LinuxSystemEventsTest, IgnoresActiveChangedFromAnotherSender)
{
    ASSERT_TRUE(bus.startTemplate(fixture(QStringLiteral("gnome_shell_screenshield.py")), kGnomeShellScreenShield));
    startEvents();
    ASSERT_TRUE(waitUntilRead(kGnomeShellScreenShield, QStringLiteral("GetActive")));

    QDBusMessage forged = QDBusMessage::createSignal(kGnomePath, kGnomeScreenSaver, QStringLiteral("ActiveChanged"));
    forged << true;
    // Everything but the sender matches what the shield would emit, so an event here would mean
    // that any program on the bus could fake a lock.
    bus.connection().send(forged);
    settle(bus, kGnomeShellScreenShield, kGnomePath);
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(LinuxSystemEventsTest, ScreenSaverStateAtStartIsNoEvent)
{
    ASSERT_TRUE(bus.startTemplate(fixture(QStringLiteral("freedesktop_screensaver.py")), kFreedesktopScreenSaver,
                                  QStringLiteral(R"({"Active": true})")));
    startEvents();
    ASSERT_TRUE(waitUntilRead(kFreedesktopScreenSaver, QStringLiteral("GetActive")));
    settle(bus, kFreedesktopScreenSaver, kFreedesktopPath);
    // A screensaver that is active from the start is a state and not a change, so no lock is
    // reported.
    EXPECT_TRUE(seen.isEmpty());

    setScreenSaverActive(kFreedesktopScreenSaver, kFreedesktopPath, false);
    // The starting state was remembered all the same: the screensaver going inactive gives an
    // unlock although no lock came before it.
    EXPECT_TRUE(waitFor([&] { return seen == QStringList{"screenUnlocked"}; }));
}

TEST_F(LinuxSystemEventsTest, DisplayPowerSaveModeGivesDisplaySleepAndWake)
{
    ASSERT_TRUE(bus.startTemplate(fixture(QStringLiteral("mutter_display_config.py")), kMutter));
    startEvents();
    ASSERT_TRUE(waitUntilRead(kMutter, QStringLiteral("Get ") + kMutterPath));

    // Four changes make two events: 1 starts the sleep, 3 and -1 add nothing, and 0 ends it.
    setPowerSaveMode(1);
    setPowerSaveMode(3);  // deeper, still asleep
    setPowerSaveMode(-1); // unknown: no change
    setPowerSaveMode(0);
    ASSERT_TRUE(waitFor([&] { return seen.size() == 2; }));
    settle(bus, kMutter, kMutterPath);
    EXPECT_EQ(seen, QStringList({"screensDidSleep", "screensDidWake"}));
    // Mutter reports the display here, so the notice that nothing does must not be logged.
    EXPECT_FALSE(logs.messages(QStringLiteral("DeviceManager")).contains(kDisplayNotReported));
}

TEST_F(LinuxSystemEventsTest, SaysOnceWhenNothingReportsDisplaySleep)
{
    startLogind();
    startEvents();
    ASSERT_TRUE(
        waitFor([&] { return logs.contains(QStringLiteral("DeviceManager"), log::Level::Info, kDisplayNotReported); }));
    // Leaves time for the same notice to be logged a second time before it is counted.
    settle(bus, kLogind, kLogindPath);
    EXPECT_EQ(logs.messages(QStringLiteral("DeviceManager")).count(kDisplayNotReported), 1);
}

TEST_F(LinuxSystemEventsTest, WithoutLogindOrSessionBusItLogsOnceAndKeepsWorking)
{
    // logind absent from the system bus, and no session bus at all
    const QDBusConnection noBus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                QStringLiteral("pellow-test-no-bus"));
    // Makes sure the connection really is unusable; with a working bus the test would pass through
    // other paths.
    ASSERT_FALSE(noBus.isConnected());
    startEvents(noBus);
    const QString noLogind =
        QStringLiteral("logind is not running; sleep, wake and session lock events are off until it starts");
    ASSERT_TRUE(waitFor([&] { return logs.contains(QStringLiteral("DeviceManager"), log::Level::Info, noLogind); }));
    ASSERT_TRUE(
        waitFor([&] { return logs.contains(QStringLiteral("DeviceManager"), log::Level::Info, kDisplayNotReported); }));
    EXPECT_TRUE(logs.contains(QStringLiteral("DeviceManager"), log::Level::Info,
                              QStringLiteral("No session bus; screensaver lock and display events are off")));
    // There is no inhibitor to give up at this point. The call must not disturb the later steps,
    // where logind appears and an inhibitor is taken.
    events->allowSleep();

    // logind arriving later is picked up.
    startLogind();
    ASSERT_TRUE(waitFor([&] { return inhibitorCount() == 1; }));
    emitPrepareForSleep(true);
    EXPECT_TRUE(waitFor([&] { return seen == QStringList{"systemWillSleep"}; }));
    const QStringList lines = logs.messages(QStringLiteral("DeviceManager"));
    // Still one line after logind has come up, so the message was not repeated while waiting for
    // it.
    EXPECT_EQ(lines.count(noLogind), 1);
    // Services that are missing are a normal condition on some desktops and are logged as Info,
    // not as errors.
    EXPECT_TRUE(logs.messages(QStringLiteral("DeviceManager"), log::Level::Error).isEmpty());
}

void emitSessionSignal(DBusTestBus &bus, const QString &name)
{
    // The empty signature and empty list match Lock and Unlock, which carry no arguments. The mock
    // emits them from the session's own path, so the sender is logind.
    bus.call(kLogind, kSessionPath, kMockInterface, QStringLiteral("EmitSignal"),
             {QStringLiteral("org.freedesktop.login1.Session"), name, QString(), QVariantList{}});
}

TEST_F(LinuxSystemEventsTest, LogindLockAndUnlockSignalsLockAndUnlockOnce)
{
    startLogind();
    startEvents();
    ASSERT_TRUE(waitUntilRead(kLogind, QStringLiteral("Get ") + kSessionPath));

    emitSessionSignal(bus, QStringLiteral("Lock"));
    ASSERT_TRUE(waitFor([&] { return seen == QStringList{"screenLocked"}; }));
    setLockedHint(true); // the locker that answered: the same lock
    // A second Lock while already locked changes nothing, just like the hint before it.
    emitSessionSignal(bus, QStringLiteral("Lock"));
    settle(bus, kLogind, kLogindPath);
    EXPECT_EQ(seen, QStringList{"screenLocked"});
    EXPECT_TRUE(logs.contains(QStringLiteral("DeviceManager"), log::Level::Info,
                              QStringLiteral("Screen lock seen: logind Lock")));

    // The hint going back is enough to unlock, even though the lock began with the Lock signal. If
    // that signal counted as a separate source, the screen would stay locked here until an Unlock
    // came.
    setLockedHint(false);
    ASSERT_TRUE(waitFor([&] { return seen == QStringList({"screenLocked", "screenUnlocked"}); }));
    // The screen is already unlocked, so this late signal must not produce a second unlock.
    emitSessionSignal(bus, QStringLiteral("Unlock"));
    settle(bus, kLogind, kLogindPath);
    EXPECT_EQ(seen, QStringList({"screenLocked", "screenUnlocked"}));
}

TEST_F(LinuxSystemEventsTest, IgnoresSessionLockFromAnotherSender)
{
    startLogind();
    startEvents();
    ASSERT_TRUE(waitUntilRead(kLogind, QStringLiteral("Get ") + kSessionPath));

    // Sent from the test's own connection, so it differs from a real Lock only in its sender.
    bus.connection().send(QDBusMessage::createSignal(kSessionPath, QStringLiteral("org.freedesktop.login1.Session"),
                                                     QStringLiteral("Lock")));
    settle(bus, kLogind, kLogindPath);
    EXPECT_TRUE(seen.isEmpty());
}

TEST_F(LinuxSystemEventsTest, ScreenSaverThatLeavesTheBusWhileLockedIsAnUnlock)
{
    ASSERT_TRUE(bus.startTemplate(QStringLiteral("gnome_screensaver"), kGnomeScreenSaver));
    startEvents();
    ASSERT_TRUE(waitUntilRead(kGnomeScreenSaver, QStringLiteral("GetActive")));
    setScreenSaverActive(kGnomeScreenSaver, kGnomePath, true);
    ASSERT_TRUE(waitFor([&] { return seen == QStringList{"screenLocked"}; }));

    // The mock goes away without signalling that it became inactive. The loss of its bus name has
    // to count as the unlock, or the screen would be taken as locked for good.
    ASSERT_TRUE(bus.stopTemplate(kGnomeScreenSaver));
    ASSERT_TRUE(waitFor([&] { return seen == QStringList({"screenLocked", "screenUnlocked"}); }));
    EXPECT_TRUE(logs.contains(QStringLiteral("DeviceManager"), log::Level::Info,
                              QStringLiteral("Screen unlock seen: org.gnome.ScreenSaver is gone")));
}

struct WatchCase {
    const char *label;
    QString lines;
    QStringList seen;
};

void PrintTo(const WatchCase &c, std::ostream *os)
{
    *os << c.label;
}

class XScreenSaverWatchTest : public LinuxSystemEventsTest, public ::testing::WithParamInterface<WatchCase> {};

TEST_P(XScreenSaverWatchTest, FollowsTheWatchLines)
{
    const WatchCase &c = GetParam();
    // The environment is handed to a child process when it starts, so the variables have to be set
    // before startEvents().
    qputenv("PELLOW_TEST_WATCH_LINES", c.lines.toUtf8());
    // A display is made up only when none is set, so that the test also runs on a machine without
    // a graphical session.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("DISPLAY", ":pellow-test");
    xscreensaverCommand = fixture(QStringLiteral("xscreensaver_command_watch.sh"));
    startEvents();
    ASSERT_TRUE(waitFor([&] { return seen.size() == c.seen.size(); }));
    // With an empty list of expected events the wait above is met at once. These rounds of at most
    // 50 ms each give the script time to print lines that might wrongly cause an event.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(seen, c.seen);
}

// xscreensaver killed while locked: its watch waits for the next one, and
// the check while locked finds it gone.
TEST_F(LinuxSystemEventsTest, XScreenSaverKilledWhileLockedIsAnUnlock)
{
    // The long sleep keeps the watch open, so its ending cannot be what reports the unlock. Only
    // the periodic check is left to find that xscreensaver is gone.
    qputenv("PELLOW_TEST_WATCH_LINES", "LOCK Fri Dec 18 23:00:05 2026\nsleep 30");
    // Status 0 makes the check find xscreensaver running; the change to 1 further down makes it
    // fail.
    qputenv("PELLOW_TEST_TIME_STATUS", "0");
    QTemporaryDir dir;
    const QString calls = dir.filePath(QStringLiteral("calls"));
    qputenv("PELLOW_TEST_TIME_CALLS", calls.toUtf8());
    // Counts the checks made so far by the lines in the calls file. The file does not exist before
    // the first check, and that counts as 0.
    const auto checks = [&] {
        QFile file(calls);
        return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : 0;
    };
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("DISPLAY", ":pellow-test");
    xscreensaverCommand = fixture(QStringLiteral("xscreensaver_command_watch.sh"));
    startEvents();
    ASSERT_TRUE(waitFor([&] { return seen == QStringList{"screenLocked"}; }));

    // Five seconds of the virtual clock make the first check due while the watch is still open.
    clock.advance(Clock::Seconds(5)); // still running
    ASSERT_TRUE(waitFor([&] { return checks() == 1; }));
    // The line in the file appears while the check's process may still be running. This gives its
    // result time to arrive before the test says that nothing changed.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_EQ(seen, QStringList{"screenLocked"});

    qputenv("PELLOW_TEST_TIME_STATUS", "1");
    // The next check is scheduled once the last one's process has ended, which
    // may come after an advance: advance again until the failed check is seen.
    EXPECT_TRUE(waitFor([&] {
        if (seen == QStringList({"screenLocked", "screenUnlocked"}))
            return true;
        clock.advance(Clock::Seconds(5));
        return false;
    }));
    // The reason in the log ties the unlock to the failed check and not to an UNBLANK line.
    EXPECT_TRUE(logs.contains(QStringLiteral("DeviceManager"), log::Level::Info,
                              QStringLiteral("Screen unlock seen: xscreensaver is gone")));
}

// In LockThenUnblank the RUN and BLANK lines give nothing, LOCK gives the lock and UNBLANK the
// unlock. In BlankAloneIsNoLock the same UNBLANK gives nothing, because no LOCK came before it.
INSTANTIATE_TEST_SUITE_P(
    Lines, XScreenSaverWatchTest,
    ::testing::Values(WatchCase{"LockThenUnblank",
                                "RUN 0\nBLANK Fri Dec 18 23:00:00 2026\nLOCK Fri Dec 18 23:00:05 2026\nUNBLANK Fri Dec "
                                "18 23:00:09 2026\nsleep 5",
                                {"screenLocked", "screenUnlocked"}},
                      WatchCase{"BlankAloneIsNoLock",
                                "BLANK Fri Dec 18 23:00:00 2026\nUNBLANK Fri Dec 18 23:00:09 2026\nsleep 5",
                                {}},
                      // xscreensaver killed while locked: the watch ends.
                      WatchCase{"WatchEndingWhileLockedIsAnUnlock",
                                "LOCK Fri Dec 18 23:00:05 2026",
                                {"screenLocked", "screenUnlocked"}}),
    [](const ::testing::TestParamInfo<WatchCase> &info) { return std::string(info.param.label); });

} // namespace
} // namespace pellow::test
