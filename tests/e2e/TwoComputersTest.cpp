#include "Computer.h"

#include "app/FakeGlobalHotkey.h"
#include "app/HotkeyController.h"
#include "app/RemoteCommands.h"
#include "core/VirtualClock.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace pellow;
using namespace pellow::test;

namespace {

const QStringList kDevices{QStringLiteral("AA:BB:CC:00:00:01"), QStringLiteral("AA:BB:CC:00:00:02")};
constexpr int kA = 0;
constexpr int kB = 1;

// Moves virtual time in small steps and lets the real sockets work in between,
// until done() holds or the virtual limit passes. Time stands still while a
// worker run is under way on a store's thread, as it would for a real one.
bool runUntil(VirtualClock &clock, const std::function<bool()> &done, double virtualLimit)
{
    const double end = clock.monotonicNow().count() + virtualLimit;
    QElapsedTimer real;
    real.start();
    while (!done()) {
        if (clock.monotonicNow().count() >= end || real.elapsed() > 60000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!clock.runUntil([] { return !Computer::workerRunsUnderWay(); }, std::chrono::seconds(10)))
            return false;
        clock.advance(Clock::Seconds(0.01));
    }
    return true;
}

void runFor(VirtualClock &clock, double seconds)
{
    runUntil(clock, [] { return false; }, seconds);
}

bool heldBy(const Airwaves &air, int computer)
{
    for (const QString &device : kDevices)
        if (air.holder(device) != computer)
            return false;
    return true;
}

} // namespace

// B takes the devices from A; B's screen locks, B lets them go 20 s later, and
// A, with automatic connect on, takes them back.
TEST(TwoComputers, devicesMoveOnRequestAndBackOnLock)
{
    VirtualClock clock;
    LoopbackLan lan(clock);
    Airwaves air;

    Computer a(kA, QStringLiteral("Desk"), kDevices, clock, lan, air);
    // A takes the free devices at launch.
    ASSERT_TRUE(runUntil(clock, [&] { return a.deviceManager().ownershipState() == DeviceOwnershipState::thisMac; }, 10));
    ASSERT_TRUE(heldBy(air, kA));
    EXPECT_EQ(a.notifications.posted, QStringList{QStringLiteral("Devices moved to Desk")});
    a.notifications.posted.clear();

    Computer b(kB, QStringLiteral("Laptop"), kDevices, clock, lan, air);
    ASSERT_TRUE(runUntil(clock, [&] { return b.savePeerNamed(QStringLiteral("Desk")); }, 1));
    ASSERT_TRUE(runUntil(clock, [&] { return a.savePeerNamed(QStringLiteral("Laptop")); }, 1));

    // "Switch to Me" on B.
    b.deviceManager().connect(false);
    ASSERT_TRUE(runUntil(clock, [&] {
        return b.deviceManager().ownershipState() == DeviceOwnershipState::thisMac
               && a.deviceManager().ownershipState() == DeviceOwnershipState::otherMac;
    }, 15));
    EXPECT_TRUE(heldBy(air, kB));
    EXPECT_EQ(b.deviceManager().lastResult(), QStringLiteral("Connected!"));
    EXPECT_EQ(a.deviceManager().lastResult(), QStringLiteral("Other Mac has pellow"));
    EXPECT_EQ(b.notifications.posted, QStringList{QStringLiteral("Devices moved to Laptop")});
    EXPECT_EQ(a.notifications.posted, QStringList{QStringLiteral("Devices moved to Laptop")});

    // B's launch evaluation finds everything connected; the health checks keep both reachable.
    runFor(clock, 20);
    EXPECT_TRUE(heldBy(air, kB));
    EXPECT_TRUE(a.peerLink().isPeerReachable());
    EXPECT_TRUE(b.peerLink().isPeerReachable());

    // B locks: nothing moves for 20 s, then B releases and A takes the devices back.
    Q_EMIT b.events.screenLocked();
    runFor(clock, 19.5);
    EXPECT_TRUE(heldBy(air, kB));
    ASSERT_TRUE(runUntil(clock, [&] {
        return a.deviceManager().ownershipState() == DeviceOwnershipState::thisMac
               && b.deviceManager().ownershipState() == DeviceOwnershipState::otherMac;
    }, 10));
    EXPECT_TRUE(heldBy(air, kA));
    EXPECT_EQ(a.deviceManager().lastResult(), QStringLiteral("Connected!"));
    EXPECT_EQ(a.notifications.posted,
              (QStringList{QStringLiteral("Devices moved to Laptop"), QStringLiteral("Devices moved to Desk")}));
}

// Control+Alt+D on B takes the devices from A; `pellow --switch` on A takes
// them back, and `pellow --status` on A tells.
TEST(TwoComputers, hotkeyAndSwitchCommandTakeTheDevices)
{
    VirtualClock clock;
    LoopbackLan lan(clock);
    Airwaves air;

    Computer a(kA, QStringLiteral("Desk"), kDevices, clock, lan, air);
    ASSERT_TRUE(runUntil(clock, [&] { return a.deviceManager().ownershipState() == DeviceOwnershipState::thisMac; }, 10));
    Computer b(kB, QStringLiteral("Laptop"), kDevices, clock, lan, air);
    ASSERT_TRUE(runUntil(clock, [&] { return b.savePeerNamed(QStringLiteral("Desk")); }, 1));
    ASSERT_TRUE(runUntil(clock, [&] { return a.savePeerNamed(QStringLiteral("Laptop")); }, 1));
    // B's launch auto-connect finds the devices taken.
    ASSERT_TRUE(runUntil(clock, [&] { return b.deviceManager().ownershipState() == DeviceOwnershipState::failed; }, 5));

    FakeGlobalHotkey hotkeyB;
    HotkeyController controllerB(b.preferences(), hotkeyB, b.deviceManager(), clock);
    controllerB.updateHotKeyRegistration();
    hotkeyB.answer(HotkeyStatus::registered);
    hotkeyB.press();
    ASSERT_TRUE(runUntil(clock, [&] {
        return b.deviceManager().ownershipState() == DeviceOwnershipState::thisMac
               && a.deviceManager().ownershipState() == DeviceOwnershipState::otherMac;
    }, 15));
    EXPECT_TRUE(heldBy(air, kB));

    FakeGlobalHotkey hotkeyA;
    HotkeyController controllerA(a.preferences(), hotkeyA, a.deviceManager(), clock);
    RemoteCommands commandsA(controllerA, a.deviceManager(), a.peripheralStore(), a.peerLink());
    EXPECT_EQ(commandsA.run("Switch"), QByteArray("OK"));
    ASSERT_TRUE(runUntil(clock, [&] {
        return a.deviceManager().ownershipState() == DeviceOwnershipState::thisMac
               && b.deviceManager().ownershipState() == DeviceOwnershipState::otherMac;
    }, 15));
    EXPECT_TRUE(heldBy(air, kA));

    const QJsonObject status = QJsonDocument::fromJson(commandsA.run("Status")).object();
    EXPECT_EQ(status.value(QStringLiteral("ownershipState")).toString(), QStringLiteral("thisMac"));
    EXPECT_EQ(status.value(QStringLiteral("lastResult")).toString(), QStringLiteral("Connected!"));
    EXPECT_EQ(status.value(QStringLiteral("peer")).toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("Laptop"));
}
