/*
 * Drives the controller with a fake hotkey service, a virtual clock and the switching fixture's
 * preferences and device manager. A test asks for registration, answers it through the fake, and
 * then checks the controller's state, its failure and the lines it logged. Registration is
 * asynchronous: the state stays registering until the fake answers. The log lines end in a number
 * that goes with the status: 0 registered, 1 unavailable, 2 serviceFailed, 3 keyTaken, 4 declined
 * and 5 failed.
 */
#include "FakeGlobalHotkey.h"
#include "switching/SwitchingFixture.h"

#include "app/HotkeyController.h"

using namespace pellow;
using namespace pellow::test;

namespace {

using State = HotkeyController::State;

class HotkeyControllerTest : public SwitchingTest {
protected:
    void SetUp() override
    {
        startIdle();
        controller = std::make_unique<HotkeyController>(prefs, hotkey, *manager, clock);
        // Counts the requests, so a test can tell a second popover from the first.
        QObject::connect(controller.get(), &HotkeyController::showPopoverRequested, [this] { ++popovers; });
    }
    QStringList appLog(log::Level level) const { return logs.messages(QStringLiteral("AppDelegate"), level); }

    // Declared before the controller and so destroyed after it: the controller still unregisters
    // its key while it is being destroyed.
    FakeGlobalHotkey hotkey;
    std::unique_ptr<HotkeyController> controller;
    int popovers = 0;
};

TEST_F(HotkeyControllerTest, registeredAtStartWithTheDefault)
{
    controller->updateHotKeyRegistration();
    EXPECT_EQ(controller->state(), State::registering);
    hotkey.answer(HotkeyStatus::registered);
    EXPECT_EQ(controller->state(), State::armed);
    EXPECT_EQ(appLog(log::Level::Info), QStringList{QStringLiteral("Global hotkey registered: 0")});
}

TEST_F(HotkeyControllerTest, followsThePreferenceOffAndOnAgain)
{
    controller->updateHotKeyRegistration();
    hotkey.answer(HotkeyStatus::registered);

    // The preference change alone drives the controller here; updateHotKeyRegistration is not
    // called again.
    setPreference(PreferenceKeys::globalHotkeyEnabled, false);
    EXPECT_EQ(controller->state(), State::off);
    EXPECT_EQ(hotkey.unregistrations, 1);

    setPreference(PreferenceKeys::globalHotkeyEnabled, true);
    EXPECT_EQ(hotkey.registrations, 2);
    hotkey.answer(HotkeyStatus::registered);
    EXPECT_EQ(controller->state(), State::armed);
}

TEST_F(HotkeyControllerTest, otherPreferencesChangeNothingWhileArmedOrRegistering)
{
    controller->updateHotKeyRegistration();
    // The first change comes while the answer is still out, the second once the key is armed;
    // neither may ask again or give the key up.
    setPreference(PreferenceKeys::autoRelease, false);
    EXPECT_EQ(hotkey.registrations, 1);
    hotkey.answer(HotkeyStatus::registered);
    setPreference(PreferenceKeys::autoConnect, false);
    EXPECT_EQ(hotkey.registrations, 1);
    EXPECT_EQ(hotkey.unregistrations, 0);
    EXPECT_EQ(controller->state(), State::armed);
}

// Each failure leaves the hotkey off with its line; the next preference change tries again.
TEST_F(HotkeyControllerTest, failuresLeaveItOffAndAreTriedAgain)
{
    const struct {
        HotkeyStatus status;
        QString line;
    } cases[] = {
        {HotkeyStatus::serviceFailed, QStringLiteral("Global hotkey handler failed: 2")},
        {HotkeyStatus::keyTaken, QStringLiteral("Global hotkey registration failed: 3")},
        {HotkeyStatus::declined, QStringLiteral("Global hotkey registration failed: 4")},
        {HotkeyStatus::failed, QStringLiteral("Global hotkey registration failed: 5")},
    };
    controller->updateHotKeyRegistration();
    // Each round answers the registration left waiting by the one before, then changes an
    // unrelated preference to start the next.
    for (const auto &c : cases) {
        // Cleared so that the check below sees this round's line alone.
        logs.clear();
        hotkey.answer(c.status);
        EXPECT_EQ(controller->state(), State::off) << c.line.toStdString();
        EXPECT_EQ(appLog(log::Level::Error), QStringList{c.line});
        setPreference(PreferenceKeys::autoRelease, false);
        EXPECT_EQ(controller->state(), State::registering) << c.line.toStdString();
    }
    // One registration at the start and one retry after each of the four failures; the last is
    // left unanswered.
    EXPECT_EQ(hotkey.registrations, 5);
}

TEST_F(HotkeyControllerTest, noHotkeyServiceIsLoggedOnce)
{
    controller->updateHotKeyRegistration();
    hotkey.answer(HotkeyStatus::unavailable);
    // The preference change asks again, and the second identical answer must add no line.
    setPreference(PreferenceKeys::autoRelease, false);
    hotkey.answer(HotkeyStatus::unavailable);
    EXPECT_EQ(controller->state(), State::off);
    EXPECT_EQ(appLog(log::Level::Info).size(), 1);
    EXPECT_TRUE(appLog(log::Level::Info).constFirst().startsWith(QStringLiteral("Global hotkey unavailable: 1 (")));
    EXPECT_TRUE(appLog(log::Level::Info).constFirst().contains(QStringLiteral("pellow --switch")));
    // A desktop without the service is logged as information, not as an error, and the line names
    // the command to use instead.
    EXPECT_TRUE(appLog(log::Level::Error).isEmpty());
}

// Turned off while the system has not answered yet: the late answer is dropped.
TEST_F(HotkeyControllerTest, lateAnswerOfAnAbandonedRegistrationChangesNothing)
{
    controller->updateHotKeyRegistration();
    // A copy is taken because unregistering empties the fake's pending list, after which answer()
    // could no longer deliver it.
    GlobalHotkey::Completion late = hotkey.pending.constFirst();
    setPreference(PreferenceKeys::globalHotkeyEnabled, false);
    late(HotkeyStatus::registered);
    EXPECT_EQ(controller->state(), State::off);
    EXPECT_TRUE(appLog(log::Level::Info).isEmpty());
}

TEST_F(HotkeyControllerTest, pressShowsThePopoverThenAsksTheDeviceManager)
{
    // Gives the manager a device to switch, so that the press can start a real switch.
    store.addDevice(QStringLiteral("AA:00:00:00:00:01"));
    controller->updateHotKeyRegistration();
    hotkey.answer(HotkeyStatus::registered);

    hotkey.press();
    // Handled after the event that delivered it.
    EXPECT_EQ(popovers, 0);
    clock.runPending();
    EXPECT_EQ(popovers, 1);
    EXPECT_TRUE(manager->isSwitching());
    EXPECT_EQ(manager->ownershipState(), DeviceOwnershipState::switchingToThisMac);

    // Pressed again while the switch runs: the popover again, the same switch.
    hotkey.press();
    clock.runPending();
    EXPECT_EQ(popovers, 2);
    // Two presses, yet one operation: the second joins the switch already running.
    EXPECT_EQ(store.operations.size(), 1);
}

// The popover shows a failure and tries it again as it opens; the same failure is logged once.
TEST_F(HotkeyControllerTest, failureIsShownUntilARetrySucceeds)
{
    // Counts the signals, to show that it is sent when the failure changes and not at each answer.
    int changes = 0;
    QObject::connect(controller.get(), &HotkeyController::failureChanged, [&] { ++changes; });
    controller->retryAfterFailure();
    EXPECT_EQ(hotkey.registrations, 0) << "nothing failed yet";

    controller->updateHotKeyRegistration();
    hotkey.answer(HotkeyStatus::keyTaken);
    EXPECT_EQ(controller->failure(), HotkeyStatus::keyTaken);
    EXPECT_EQ(changes, 1);

    controller->retryAfterFailure();
    EXPECT_EQ(hotkey.registrations, 2);
    EXPECT_EQ(controller->failure(), HotkeyStatus::keyTaken) << "still failed while asking";
    hotkey.answer(HotkeyStatus::keyTaken);
    // The same failure came back, so neither a signal nor a second log line follows.
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(appLog(log::Level::Error), QStringList{QStringLiteral("Global hotkey registration failed: 3")});

    controller->retryAfterFailure();
    hotkey.answer(HotkeyStatus::registered);
    EXPECT_EQ(controller->failure(), std::nullopt);
    EXPECT_EQ(controller->state(), State::armed);
    // The second change is the failure being cleared by the successful registration.
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(appLog(log::Level::Info), QStringList{QStringLiteral("Global hotkey registered: 0")});
    controller->retryAfterFailure();
    // With no failure left, the retry asks for nothing and the count stays at 3.
    EXPECT_EQ(hotkey.registrations, 3);
}

// Turned off by the user: no failure to show, and none is tried again.
TEST_F(HotkeyControllerTest, turningTheHotkeyOffClearsTheFailure)
{
    controller->updateHotKeyRegistration();
    hotkey.answer(HotkeyStatus::declined);
    setPreference(PreferenceKeys::globalHotkeyEnabled, false);
    EXPECT_EQ(controller->failure(), std::nullopt);
    controller->retryAfterFailure();
    // Still the first registration: the retry finds no failure, since turning the hotkey off
    // cleared it.
    EXPECT_EQ(hotkey.registrations, 1);
}

TEST_F(HotkeyControllerTest, terminationGivesTheKeyBack)
{
    controller->updateHotKeyRegistration();
    hotkey.answer(HotkeyStatus::registered);
    // Destroying the controller is enough; no explicit call to turn the hotkey off comes first.
    controller.reset();
    EXPECT_EQ(hotkey.unregistrations, 1);
}

} // namespace
