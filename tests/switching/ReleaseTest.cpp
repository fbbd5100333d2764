/*
 * Runs releases on the fixture's virtual clock and compares what the manager published with what
 * the fake store and peer recorded. startIdle() comes before the operation, so the records hold
 * only its effects. A release goes through the devices, then publishes one result and, on success
 * with a peer set, sends RELEASED. The single tests cover timing, the auto-release timer and
 * cancelling.
 */
#include "SwitchingFixture.h"
#include "support/CaseName.h"

using namespace pellow;
using namespace pellow::test;
using State = DeviceOwnershipState;

namespace {

struct ReleaseCase {
    const char *name;
    QStringList devices;
    QString failing;
    bool hasPeer;
    State state;
    QString text;
    QStringList sent;
};

class Release : public SwitchingTest, public testing::WithParamInterface<ReleaseCase> {};

TEST_P(Release, removesEveryDeviceAndReportsOnce)
{
    const ReleaseCase &c = GetParam();
    for (const QString &id : c.devices)
        store.addDevice(id);
    if (!c.failing.isEmpty())
        store.failUnregister(c.failing);
    peer.setPeer(c.hasPeer);
    startIdle();

    manager->release();
    advance(10);

    // The failing device is in the list too, as the attempt counts: A and B with B failing still
    // give "unregister A", "unregister B". With no devices the list is empty and the release still
    // succeeds.
    QStringList removals;
    for (const QString &id : c.devices)
        removals.append("unregister " + id);
    // Devices already disconnected are still removed.
    EXPECT_EQ(store.operations, removals);
    EXPECT_EQ(texts, (QStringList{"Releasing...", c.text}));
    EXPECT_EQ(states, (std::vector<State>{State::releasing, c.state}));
    EXPECT_EQ(peer.sent, c.sent);
    EXPECT_FALSE(manager->isSwitching());
    EXPECT_TRUE(logs.contains("DeviceManager", log::Level::Info, "Release: removing all devices"));
    if (c.state == State::released) {
        EXPECT_TRUE(logs.contains("DeviceManager", log::Level::Info, "Release: done"));
    } else {
        EXPECT_TRUE(logs.contains("DeviceManager", log::Level::Error, "Release: not all devices disconnected"));
    }
}

const QString kReleased = QStringLiteral("Released. Pair on other Mac");

INSTANTIATE_TEST_SUITE_P(
    Cases, Release,
    testing::Values(ReleaseCase{"twoDevices", {"A", "B"}, {}, true, State::released, kReleased, {"RELEASED"}},
                    ReleaseCase{"secondFails", {"A", "B"}, "B", true, State::failed, "Release may have failed", {}},
                    ReleaseCase{"noDevices", {}, {}, true, State::released, kReleased, {"RELEASED"}},
                    ReleaseCase{"noPeer", {"A"}, {}, false, State::released, kReleased, {}}),
    pellow::test::CaseName());

TEST_F(SwitchingTest, releaseIsPublishedAfterTheLastRemoval)
{
    store.addDevice("A", true);
    store.addDevice("B", true);
    startIdle();

    manager->release();
    EXPECT_EQ(manager->currentOperation(), SwitchingOperation::releasing);
    // Removals take 1 s each, one after the other: at 1.5 s A's has ended and B's still runs, at
    // 2.0 s the last one ends and the result is out.
    advance(1.5);
    EXPECT_TRUE(manager->isSwitching());
    advance(0.5);
    EXPECT_EQ(manager->ownershipState(), State::released);
    EXPECT_EQ(manager->currentOperation(), SwitchingOperation::none);
}

TEST_F(SwitchingTest, manualReleaseStopsTheAutoReleaseTimerForGood)
{
    store.addDevice("A");
    setPreference(PreferenceKeys::autoReleaseHours, 1.0);
    startIdle();
    manager->quickConnect(false);
    advance(600);
    ASSERT_EQ(manager->lastResult(), "Connected!");

    manager->release();
    // Well past the one hour set above, so a timer still running would have logged its firing by
    // now.
    advance(3 * 3600);
    EXPECT_EQ(store.operations, (QStringList{"connect A", "unregister A"}));
    EXPECT_EQ(countLog("Auto-release timer fired"), 0);
}

TEST_F(SwitchingTest, cancelledReleaseIgnoresItsLateResult)
{
    store.addDevice("A", true);
    peer.setPeer(true);
    startIdle();

    manager->release();
    manager->cancelSwitch();
    EXPECT_EQ(manager->ownershipState(), State::thisMac);
    // Lets the removal already started end. Its result must change neither the text nor the state,
    // nor send RELEASED to the peer.
    advance(10);
    EXPECT_EQ(manager->lastResult(), "Cancelled");
    EXPECT_EQ(manager->ownershipState(), State::thisMac);
    EXPECT_TRUE(peer.sent.isEmpty());
}

} // namespace
