#include "Computer.h"

#include "app/FakeGlobalHotkey.h"
#include "app/HotkeyController.h"
#include "app/RemoteCommands.h"
#include "core/VirtualClock.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

using namespace pellow;
using namespace pellow::test;

namespace {

const QStringList kDevices{QStringLiteral("AA:BB:CC:00:00:01"), QStringLiteral("AA:BB:CC:00:00:02")};
constexpr int kA = 0;
constexpr int kB = 1;

bool heldBy(const Airwaves &air, int computer)
{
    for (const QString &device : kDevices)
        if (air.holder(device) != computer)
            return false;
    return true;
}

// The two computers' world over one transport.
class TwoComputersWorld : public testing::Test {
protected:
    void start(const QString &transportMode)
    {
        network_.transportMode = transportMode;
        if (transportMode == QLatin1String("bluetooth")) {
            ble_.emplace();
            ASSERT_TRUE(ble_->start());
            network_.air = &*ble_;
        }
    }

    // Moves virtual time in small steps and lets the real sockets work in
    // between, until done() holds or the virtual limit passes. Time stands
    // still while a worker run is under way on a store's thread, as it would
    // for a real one. Over the air each step also gives the mock bluetoothds
    // and the air process real time to answer.
    bool runUntil(const std::function<bool()> &done, double virtualLimit)
    {
        const double end = clock_.monotonicNow().count() + virtualLimit;
        QElapsedTimer real;
        real.start();
        while (!done()) {
            if (clock_.monotonicNow().count() >= end || real.elapsed() > 120000)
                return false;
            if (ble_) {
                QEventLoop wait;
                QTimer::singleShot(kRealStepOverTheAir, &wait, &QEventLoop::quit);
                wait.exec();
            } else {
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            }
            if (!waitForWorkerRuns())
                return false;
            clock_.advance(Clock::Seconds(0.01));
        }
        return true;
    }

    // A store marks its run done after posting the run's outcome, with no post
    // to wake the clock, so the clock is asked again in short turns.
    bool waitForWorkerRuns()
    {
        QElapsedTimer real;
        real.start();
        while (!clock_.runUntil([] { return !Computer::workerRunsUnderWay(); }, std::chrono::milliseconds(5)))
            if (real.elapsed() > 10000)
                return false;
        return true;
    }

    void runFor(double seconds)
    {
        runUntil([] { return false; }, seconds);
    }

    // Real milliseconds per 10 virtual ones over the air.
    static constexpr int kRealStepOverTheAir = 2;

    VirtualClock clock_;
    LoopbackLan lan_{clock_};
    std::optional<BleAir> ble_;
    PeerNetwork network_{QString(), lan_};
    Airwaves air_;
};

class TwoComputers : public TwoComputersWorld, public testing::WithParamInterface<QString> {
protected:
    void SetUp() override { start(GetParam()); }
};

class TwoComputersOverTheAir : public TwoComputersWorld {
protected:
    void SetUp() override { start(QStringLiteral("bluetooth")); }
};

} // namespace

// B takes the devices from A; B's screen locks, B lets them go 20 s later, and
// A, with automatic connect on, takes them back.
TEST_P(TwoComputers, devicesMoveOnRequestAndBackOnLock)
{
    Computer a(kA, QStringLiteral("Desk"), kDevices, clock_, network_, air_);
    // A takes the free devices at launch.
    ASSERT_TRUE(runUntil([&] { return a.deviceManager().ownershipState() == DeviceOwnershipState::thisMac; }, 10));
    ASSERT_TRUE(heldBy(air_, kA));
    EXPECT_EQ(a.notifications.posted, QStringList{QStringLiteral("Devices moved to Desk")});
    a.notifications.posted.clear();

    Computer b(kB, QStringLiteral("Laptop"), kDevices, clock_, network_, air_);
    ASSERT_TRUE(runUntil([&] { return b.savePeerNamed(QStringLiteral("Desk")); }, 10));
    ASSERT_TRUE(runUntil([&] { return a.savePeerNamed(QStringLiteral("Laptop")); }, 10));
    // Each pins the other's key on their first exchange, and both screens show one code.
    ASSERT_TRUE(runUntil(
        [&] {
            return a.networkDeviceStore().activePeer()->isKeyed() && b.networkDeviceStore().activePeer()->isKeyed();
        },
        20));
    EXPECT_EQ(a.networkDeviceStore().activePeer()->publicKey, b.networkDeviceStore().publicKey());
    EXPECT_EQ(b.networkDeviceStore().activePeer()->publicKey, a.networkDeviceStore().publicKey());
    ASSERT_TRUE(a.networkDeviceStore().comparisonCode());
    EXPECT_EQ(a.networkDeviceStore().comparisonCode(), b.networkDeviceStore().comparisonCode());

    // "Switch to Me" on B.
    b.deviceManager().connect(false);
    ASSERT_TRUE(runUntil(
        [&] {
            return b.deviceManager().ownershipState() == DeviceOwnershipState::thisMac &&
                   a.deviceManager().ownershipState() == DeviceOwnershipState::otherMac;
        },
        15));
    EXPECT_TRUE(heldBy(air_, kB));
    EXPECT_EQ(b.deviceManager().lastResult(), QStringLiteral("Connected!"));
    EXPECT_EQ(a.deviceManager().lastResult(), QStringLiteral("Other Mac has pellow"));
    EXPECT_EQ(b.notifications.posted, QStringList{QStringLiteral("Devices moved to Laptop")});
    EXPECT_EQ(a.notifications.posted, QStringList{QStringLiteral("Devices moved to Laptop")});

    // B's launch evaluation finds everything connected; the health checks keep both reachable.
    const QDateTime switched = clock_.wallNow();
    runFor(20);
    EXPECT_TRUE(heldBy(air_, kB));
    EXPECT_TRUE(a.networkDeviceStore().isPeerReachable());
    EXPECT_TRUE(b.networkDeviceStore().isPeerReachable());
    for (Computer *computer : {&a, &b})
        EXPECT_GT(computer->networkDeviceStore().activePeer()->lastReachableAt.value_or(QDateTime()),
                  switched.addSecs(10))
            << "no health check answered";

    // B locks: nothing moves for 20 s, then B releases and A takes the devices back.
    Q_EMIT b.events.screenLocked();
    runFor(19.5);
    EXPECT_TRUE(heldBy(air_, kB));
    ASSERT_TRUE(runUntil(
        [&] {
            return a.deviceManager().ownershipState() == DeviceOwnershipState::thisMac &&
                   b.deviceManager().ownershipState() == DeviceOwnershipState::otherMac;
        },
        10));
    EXPECT_TRUE(heldBy(air_, kA));
    EXPECT_EQ(a.deviceManager().lastResult(), QStringLiteral("Connected!"));
    EXPECT_EQ(a.notifications.posted,
              (QStringList{QStringLiteral("Devices moved to Laptop"), QStringLiteral("Devices moved to Desk")}));
}

// Control+Alt+D on B takes the devices from A; `pellow --switch` on A takes
// them back, and `pellow --status` on A tells.
TEST_P(TwoComputers, hotkeyAndSwitchCommandTakeTheDevices)
{
    Computer a(kA, QStringLiteral("Desk"), kDevices, clock_, network_, air_);
    ASSERT_TRUE(runUntil([&] { return a.deviceManager().ownershipState() == DeviceOwnershipState::thisMac; }, 10));
    Computer b(kB, QStringLiteral("Laptop"), kDevices, clock_, network_, air_);
    ASSERT_TRUE(runUntil([&] { return b.savePeerNamed(QStringLiteral("Desk")); }, 10));
    ASSERT_TRUE(runUntil([&] { return a.savePeerNamed(QStringLiteral("Laptop")); }, 10));
    // B's launch auto-connect finds the devices taken.
    ASSERT_TRUE(runUntil([&] { return b.deviceManager().ownershipState() == DeviceOwnershipState::failed; }, 5));

    FakeGlobalHotkey hotkeyB;
    HotkeyController controllerB(b.preferences(), hotkeyB, b.deviceManager(), clock_);
    controllerB.updateHotKeyRegistration();
    hotkeyB.answer(HotkeyStatus::registered);
    hotkeyB.press();
    ASSERT_TRUE(runUntil(
        [&] {
            return b.deviceManager().ownershipState() == DeviceOwnershipState::thisMac &&
                   a.deviceManager().ownershipState() == DeviceOwnershipState::otherMac;
        },
        15));
    EXPECT_TRUE(heldBy(air_, kB));

    FakeGlobalHotkey hotkeyA;
    HotkeyController controllerA(a.preferences(), hotkeyA, a.deviceManager(), clock_);
    RemoteCommands commandsA(controllerA, a.deviceManager(), a.peripheralStore(), a.networkDeviceStore());
    EXPECT_EQ(commandsA.run("Switch"), QByteArray("OK"));
    ASSERT_TRUE(runUntil(
        [&] {
            return a.deviceManager().ownershipState() == DeviceOwnershipState::thisMac &&
                   b.deviceManager().ownershipState() == DeviceOwnershipState::otherMac;
        },
        15));
    EXPECT_TRUE(heldBy(air_, kA));

    const QJsonObject status = QJsonDocument::fromJson(commandsA.run("Status")).object();
    EXPECT_EQ(status.value(QStringLiteral("ownershipState")).toString(), QStringLiteral("thisMac"));
    EXPECT_EQ(status.value(QStringLiteral("lastResult")).toString(), QStringLiteral("Connected!"));
    EXPECT_EQ(status.value(QStringLiteral("peer")).toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("Laptop"));
}

// A's adapter goes off while B's PLEASE_RELEASE waits for A's answer, after A
// has let the devices go: B's request fails without waiting out its time-out,
// B counts A unreachable and takes the devices anyway; A, off the air, stays
// released. With the adapter on again the health checks bring A back.
TEST_F(TwoComputersOverTheAir, peerAdapterOffDuringPleaseRelease)
{
    Computer a(kA, QStringLiteral("Desk"), kDevices, clock_, network_, air_);
    ASSERT_TRUE(runUntil([&] { return a.deviceManager().ownershipState() == DeviceOwnershipState::thisMac; }, 10));
    Computer b(kB, QStringLiteral("Laptop"), kDevices, clock_, network_, air_);
    ASSERT_TRUE(runUntil([&] { return b.savePeerNamed(QStringLiteral("Desk")); }, 10));
    ASSERT_TRUE(runUntil([&] { return a.savePeerNamed(QStringLiteral("Laptop")); }, 10));
    ASSERT_TRUE(runUntil(
        [&] {
            return b.deviceManager().ownershipState() == DeviceOwnershipState::failed &&
                   b.networkDeviceStore().isPeerReachable();
        },
        10));

    // A's answer stays in its bluetoothd until the adapter goes off.
    ASSERT_TRUE(ble_->fault(kA, QStringLiteral("stall-notify")));
    b.deviceManager().connect(false);
    ASSERT_TRUE(runUntil([&] { return a.deviceManager().ownershipState() == DeviceOwnershipState::released; }, 10));
    ASSERT_EQ(b.deviceManager().lastResult(), QStringLiteral("Asking peer to release..."));
    ASSERT_TRUE(ble_->fault(kA, QStringLiteral("power-off")));
    const double off = clock_.monotonicNow().count();
    ASSERT_TRUE(
        runUntil([&] { return b.deviceManager().lastResult() != QStringLiteral("Asking peer to release..."); }, 15));
    EXPECT_LT(clock_.monotonicNow().count() - off, 1.0) << "the request waited for its time-out";
    EXPECT_FALSE(b.networkDeviceStore().isPeerReachable());

    ASSERT_TRUE(runUntil([&] { return b.deviceManager().ownershipState() == DeviceOwnershipState::thisMac; }, 15));
    EXPECT_TRUE(heldBy(air_, kB));
    EXPECT_EQ(b.deviceManager().lastResult(), QStringLiteral("Connected!"));
    runFor(10);
    EXPECT_EQ(a.deviceManager().ownershipState(), DeviceOwnershipState::released);
    EXPECT_EQ(a.deviceManager().lastResult(), QStringLiteral("Released. Pair on other Mac"));

    ASSERT_TRUE(ble_->fault(kA, QStringLiteral("clear-faults")));
    ASSERT_TRUE(ble_->fault(kA, QStringLiteral("power-on")));
    EXPECT_TRUE(runUntil(
        [&] { return b.networkDeviceStore().isPeerReachable() && a.networkDeviceStore().isPeerReachable(); }, 40));
}

INSTANTIATE_TEST_SUITE_P(Transports, TwoComputers,
                         testing::Values(QStringLiteral("bonjour"), QStringLiteral("bluetooth")),
                         [](const testing::TestParamInfo<QString> &info) { return info.param.toStdString(); });
