/*
 * Tests the portal-backed hotkey against a mocked desktop portal on a D-Bus test bus. A test
 * starts the mock with JSON parameters that choose its behaviour, creates the hotkey on the same
 * bus connection and registers it while the event loop runs. The outcome is then checked from
 * three sides: the status passed to the callback, the method calls the mock recorded, and the
 * number of activated signals the fixture counted.
 */
#include "support/DBusTestBus.h"
#include "support/EventLoopWait.h"

#include "platform/linux/hotkey/PortalGlobalHotkey.h"

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusObjectPath>

#include <gtest/gtest.h>

#include <optional>

using namespace pellow;
using namespace pellow::test;

namespace {

const QString kPortal = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kShortcuts = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

class PortalGlobalHotkeyTest : public testing::Test {
protected:
    // Returns void because the ASSERT macros leave a function with a plain return.
    void startPortal(const QString &parameters = {})
    {
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(bus.startTemplate(qEnvironmentVariable("PELLOW_FIXTURES") +
                                          QStringLiteral("/hotkey/global_shortcuts_portal.py"),
                                      kPortal, parameters));
    }

    void makeHotkey()
    {
        hotkey.emplace(bus.connection());
        // Replacing the hotkey destroys the previous one together with its connection, so a signal
        // is counted once. The count itself carries on across replacements.
        QObject::connect(&*hotkey, &GlobalHotkey::activated, [this] { ++activations; });
    }

    // The answer arrives through the event loop, so this spins it until the callback has run. An
    // empty result means no answer came, and it compares unequal to every status.
    std::optional<HotkeyStatus> registerHotKey()
    {
        std::optional<HotkeyStatus> status;
        hotkey->registerHotKey([&](HotkeyStatus s) { status = s; });
        waitFor([&] { return status.has_value(); });
        return status;
    }

    // Makes the mock report an activation. The tests expect it to count only when the id is
    // kShortcutId and ours is true.
    void press(const QString &id, bool ours)
    {
        bus.call(kPortal, kPortalPath, kShortcuts, QStringLiteral("Press"), {id, ours});
    }

    // The session the hotkey bound its shortcut in.
    QString boundSession()
    {
        // Takes the first recorded bind call, whose first argument is the session's object path.
        // After a second registration this would still name the first session.
        const QList<QVariantList> calls = bus.methodCalls(kPortal, kPortalPath, QStringLiteral("BindShortcuts"));
        return calls.isEmpty() ? QString() : calls.constFirst().value(0).value<QDBusObjectPath>().path();
    }

    int closeCalls(const QString &session)
    {
        // Close is looked up on the session's own path, so closing a different session does not
        // count here.
        return int(bus.methodCalls(kPortal, session, QStringLiteral("Close")).size());
    }

    // Declared before the hotkey, so it is destroyed after it and the hotkey never outlives its
    // bus.
    DBusTestBus bus;
    std::optional<PortalGlobalHotkey> hotkey;
    int activations = 0;
};

// The desktop reports a trigger of the user's own choosing: the shortcut is
// still Pellow's, and only its own activations count.
TEST_F(PortalGlobalHotkeyTest, bindsTheShortcutAndFollowsItsActivations)
{
    startPortal(QStringLiteral(R"({"Trigger": "Super+P"})"));
    makeHotkey();
    EXPECT_EQ(registerHotKey(), HotkeyStatus::registered);

    EXPECT_EQ(bus.methodCalls(kPortal, kPortalPath, QStringLiteral("BindShortcuts")).size(), 1);

    // The two presses that must be ignored go first: by the time the third is counted, they have
    // had their chance to arrive.
    press(QStringLiteral("another"), true);
    press(PortalGlobalHotkey::kShortcutId, false);
    press(PortalGlobalHotkey::kShortcutId, true);
    EXPECT_TRUE(waitFor([&] { return activations >= 1; }));
    // Delivers what is still queued, so that a surplus activation shows up as 2 or 3 instead of
    // going unnoticed.
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1);
}

TEST_F(PortalGlobalHotkeyTest, asksForControlAltDAsAWish)
{
    startPortal();
    makeHotkey();
    ASSERT_EQ(registerHotKey(), HotkeyStatus::registered);
    const QString log = bus.mockLog(kPortal);
    EXPECT_TRUE(log.contains(QStringLiteral("BindShortcuts"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("CTRL+ALT+d"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("'switch'"))) << log.toStdString();
}

// Refused, or answered with success and no shortcut bound: nothing is held.
TEST_F(PortalGlobalHotkeyTest, refusedBindingClosesTheSession)
{
    // Responses 1 and 2 must stay distinguishable to the caller, while a success that binds
    // nothing is reported like response 1.
    const struct {
        const char *parameters;
        HotkeyStatus status;
    } cases[] = {{R"({"BindResponse": 1})", HotkeyStatus::declined},
                 {R"({"BindResponse": 2})", HotkeyStatus::failed},
                 {R"({"BindNothing": true})", HotkeyStatus::declined}};
    for (const auto &c : cases) {
        startPortal(QString::fromLatin1(c.parameters));
        makeHotkey();
        EXPECT_EQ(registerHotKey(), c.status) << c.parameters;
        const QString session = boundSession();
        // An empty path would make the Close check below meaningless, so stop here if nothing was
        // bound.
        ASSERT_FALSE(session.isEmpty());
        EXPECT_TRUE(waitFor([&] { return closeCalls(session) == 1; })) << c.parameters;
        // Even an activation that matches id and session must be ignored once the binding was
        // refused.
        press(PortalGlobalHotkey::kShortcutId, true);
        QCoreApplication::processEvents();
        EXPECT_EQ(activations, 0) << c.parameters;
        // The hotkey goes before its portal stops, and the portal's name must be free for the next
        // round's startPortal().
        hotkey.reset();
        ASSERT_TRUE(bus.stopTemplate(kPortal));
    }
}

TEST_F(PortalGlobalHotkeyTest, noPortalOrNoGlobalShortcutsIsUnavailable)
{
    makeHotkey();
    EXPECT_EQ(registerHotKey(), HotkeyStatus::unavailable);

    // The same hotkey object is asked again, now with a portal on the bus that lacks the shortcuts
    // interface.
    startPortal(QStringLiteral(R"({"WithoutGlobalShortcuts": true})"));
    EXPECT_EQ(registerHotKey(), HotkeyStatus::unavailable);
}

TEST_F(PortalGlobalHotkeyTest, unregisterClosesTheSessionAndActivationsStop)
{
    startPortal();
    makeHotkey();
    ASSERT_EQ(registerHotKey(), HotkeyStatus::registered);
    const QString session = boundSession();
    hotkey->unregisterHotKey();
    EXPECT_TRUE(waitFor([&] { return closeCalls(session) == 1; }));

    // Sent while nothing is registered. It is judged by the final count: had it been delivered,
    // the total would be 2.
    press(PortalGlobalHotkey::kShortcutId, true);
    // Registered again: a new session, and only its activation arrives.
    ASSERT_EQ(registerHotKey(), HotkeyStatus::registered);
    press(PortalGlobalHotkey::kShortcutId, true);
    EXPECT_TRUE(waitFor([&] { return activations >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1);
}

// Given up before the portal answered, then asked again: only the new
// registration completes, with one session.
TEST_F(PortalGlobalHotkeyTest, abandonedRegistrationNeverCompletes)
{
    startPortal();
    makeHotkey();
    bool abandonedCompleted = false;
    hotkey->registerHotKey([&](HotkeyStatus) { abandonedCompleted = true; });
    // The test runs no event loop between the two calls, so the first request is withdrawn while
    // its callback is still pending.
    hotkey->unregisterHotKey();
    EXPECT_EQ(registerHotKey(), HotkeyStatus::registered);
    EXPECT_FALSE(abandonedCompleted);
    // Counted over both attempts, so the abandoned one must not have created a session of its own.
    EXPECT_EQ(bus.methodCalls(kPortal, kPortalPath, QStringLiteral("CreateSession")).size(), 1);
}

} // namespace
