/*
 * Tests the X11 hotkey on a private Xvfb display, with xdotool typing the keys. X grants a given
 * key and modifier combination to one client at a time, so a second xcb client shows which grabs
 * the hotkey holds: its own attempt is refused while they are held and granted once they are gone.
 * The key repeat filter is tested apart from this, on plain event tables without a server.
 */
#include "XvfbServer.h"
#include "support/EventLoopWait.h"

#include "platform/linux/hotkey/KeyRepeatFilter.h"
#include "platform/linux/hotkey/X11GlobalHotkey.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

using namespace pellow;
using namespace pellow::test;

namespace {

// A key grab matches the modifier state exactly, so each lock state needs its own grab. Control
// and Mod1 give 4 + 8 = 12; with Caps Lock (2) that is 14, with Num Lock (16) 28, and with both
// 30. These are the numbers the failure messages print.
constexpr std::uint16_t kControlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
// Num Lock is Mod2 in Xvfb's default modifier map.
constexpr std::uint16_t kNumLock = XCB_MOD_MASK_2;

// Another program on the same display, holding key grabs of its own.
class OtherClient {
public:
    // Looks up D in the server's own keymap, because grabs take keycodes and not keysyms. The
    // keycode list is allocated by the library and freed here after its first entry is taken;
    // without a list the keycode stays 0.
    explicit OtherClient(const QByteArray &display)
    {
        int screen = 0;
        connection_ = xcb_connect(display.constData(), &screen);
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(connection_);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, XK_d);
        keycode_ = codes ? codes[0] : 0;
        std::free(codes);
        xcb_key_symbols_free(symbols);
    }
    // The server drops a client's grabs when its connection closes, so a temporary OtherClient
    // leaves nothing behind.
    ~OtherClient() { xcb_disconnect(connection_); }

    // True when the server granted the grab of D with these modifiers.
    bool grab(std::uint16_t modifiers)
    {
        // The checked request waits for the server's verdict. No error means the grab was granted;
        // a combination held by another client yields an error, which the caller has to free.
        xcb_generic_error_t *error =
            xcb_request_check(connection_, xcb_grab_key_checked(connection_, 0, root_, modifiers, keycode_,
                                                                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }

    // Lets go of every grab; the server has done so when this returns.
    void release()
    {
        xcb_ungrab_key(connection_, XCB_GRAB_ANY, root_, XCB_MOD_MASK_ANY);
        // An ungrab has no reply. Requests on one connection are handled in order, so the answer
        // to this unrelated query proves the ungrab was processed.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

private:
    xcb_connection_t *connection_ = nullptr;
    xcb_window_t root_ = 0;
    xcb_keycode_t keycode_ = 0;
};

class X11GlobalHotkeyTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp skips the test body, so no test runs against a missing display.
        ASSERT_TRUE(server.isRunning()) << "Xvfb did not start";
        hotkey.emplace(server.display());
        QObject::connect(&*hotkey, &GlobalHotkey::activated, [this] { ++activations; });
    }

    // Unlike with the portal, no event loop is run here: the callback must have fired before
    // registerHotKey() returns. The fallback status only gives the caller something to compare
    // after that check has failed.
    HotkeyStatus registerHotKey()
    {
        std::optional<HotkeyStatus> status;
        hotkey->registerHotKey([&](HotkeyStatus s) { status = s; });
        EXPECT_TRUE(status.has_value()) << "an X grab answers at once";
        return status.value_or(HotkeyStatus::failed);
    }

    bool press(const QString &keys) { return server.xdotool({QStringLiteral("key"), keys}); }

    // Declared before the hotkey so that the display is still up when the hotkey is destroyed.
    XvfbServer server;
    std::optional<X11GlobalHotkey> hotkey;
    int activations = 0;
};

TEST_F(X11GlobalHotkeyTest, controlAltDActivatesUnderEveryLockCombination)
{
    ASSERT_EQ(registerHotKey(), HotkeyStatus::registered);
    const QStringList locks[] = {{},
                                 {QStringLiteral("Caps_Lock")},
                                 {QStringLiteral("Num_Lock")},
                                 {QStringLiteral("Caps_Lock"), QStringLiteral("Num_Lock")}};
    int expected = 0;
    // Lock keys toggle: pressing them before the combination turns them on, and pressing them
    // again afterwards turns them off, so each round starts with both off. The count adds up over
    // the rounds, from 1 to 4.
    for (const QStringList &lock : locks) {
        for (const QString &key : lock)
            ASSERT_TRUE(press(key));
        ASSERT_TRUE(press(QStringLiteral("ctrl+alt+d")));
        ++expected;
        EXPECT_TRUE(waitFor([&] { return activations == expected; })) << lock.join(u'+').toStdString();
        for (const QString &key : lock)
            ASSERT_TRUE(press(key));
    }
}

// The X server delivers in order: once the last press has arrived, the ones
// before it would have too.
TEST_F(X11GlobalHotkeyTest, otherCombinationsDoNothing)
{
    ASSERT_EQ(registerHotKey(), HotkeyStatus::registered);
    // Covers a missing modifier, a different key and an additional modifier. Shift and Super must
    // not be tolerated the way the locks are.
    for (const char *keys : {"ctrl+d", "alt+d", "d", "ctrl+alt+e", "ctrl+alt+shift+d", "super+ctrl+alt+d"})
        ASSERT_TRUE(press(QString::fromLatin1(keys)));
    ASSERT_TRUE(press(QStringLiteral("ctrl+alt+d")));
    EXPECT_TRUE(waitFor([&] { return activations >= 1; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(activations, 1);
}

// Another program holds the plain combination: the registration fails and the
// lock variants it did get are given back at once.
TEST_F(X11GlobalHotkeyTest, keyHeldByAnotherProgramFailsAndHoldsNothing)
{
    // Takes only modifiers 12, which leaves 14, 28 and 30 free for the hotkey to obtain before it
    // fails.
    OtherClient holder(server.display());
    ASSERT_TRUE(holder.grab(kControlAlt));

    EXPECT_EQ(registerHotKey(), HotkeyStatus::keyTaken);

    // A further client can get these three only if the hotkey has already let them go; the
    // holder's grab of 12 does not conflict with them.
    OtherClient other(server.display());
    for (std::uint16_t lock : {std::uint16_t(XCB_MOD_MASK_LOCK), kNumLock, std::uint16_t(XCB_MOD_MASK_LOCK | kNumLock)})
        EXPECT_TRUE(other.grab(kControlAlt | lock)) << "modifiers " << (kControlAlt | lock);
}

TEST_F(X11GlobalHotkeyTest, registeringAgainAfterTheOtherProgramLetGoWorks)
{
    OtherClient holder(server.display());
    ASSERT_TRUE(holder.grab(kControlAlt));
    EXPECT_EQ(registerHotKey(), HotkeyStatus::keyTaken);
    // Returns only after the server has dropped the grab, so the next registration cannot race
    // with it.
    holder.release();
    EXPECT_EQ(registerHotKey(), HotkeyStatus::registered);
    ASSERT_TRUE(press(QStringLiteral("ctrl+alt+d")));
    EXPECT_TRUE(waitFor([&] { return activations == 1; }));
}

TEST_F(X11GlobalHotkeyTest, unregisterGivesEveryGrabBack)
{
    ASSERT_EQ(registerHotKey(), HotkeyStatus::registered);
    // Held while registered.
    EXPECT_FALSE(OtherClient(server.display()).grab(kControlAlt));
    hotkey->unregisterHotKey();

    // Stays alive through the loop and keeps each grab it gets, the plain combination included
    // this time.
    OtherClient other(server.display());
    for (std::uint16_t lock :
         {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), kNumLock, std::uint16_t(XCB_MOD_MASK_LOCK | kNumLock)})
        EXPECT_TRUE(other.grab(kControlAlt | lock)) << "modifiers " << (kControlAlt | lock);
}

TEST(X11GlobalHotkey, unreachableDisplayIsAServiceFailure)
{
    // No X server is expected at this display number. The failure has to arrive through the
    // callback, before registerHotKey() returns.
    X11GlobalHotkey hotkey(":4095");
    std::optional<HotkeyStatus> status;
    hotkey.registerHotKey([&](HotkeyStatus s) { status = s; });
    EXPECT_EQ(status, HotkeyStatus::serviceFailed);
}

// X repeats a held key as release and press pairs with one timestamp.
TEST(KeyRepeatFilter, onlyTheFirstPressOfAHeldKeyCounts)
{
    // In the pairs case, the press at 500 shares its time with the release just before it and is a
    // repeat, as is the one at 530, which leaves 1. In the two presses case, 300 differs from the
    // release at 20, so both count. A press at time 0 must not be mistaken for the repeat of a
    // release that never happened.
    const struct {
        const char *name;
        std::vector<std::pair<char, std::uint32_t>> events; // 'p'ress or 'r'elease, time
        int newPresses;
    } cases[] = {
        {"one press", {{'p', 10}, {'r', 20}}, 1},
        {"held, repeats as pairs", {{'p', 10}, {'r', 500}, {'p', 500}, {'r', 530}, {'p', 530}, {'r', 700}}, 1},
        {"held, repeats as presses", {{'p', 10}, {'p', 500}, {'p', 530}, {'r', 700}}, 1},
        {"two presses", {{'p', 10}, {'r', 20}, {'p', 300}, {'r', 320}}, 2},
        {"first press at time 0", {{'p', 0}}, 1},
    };
    for (const auto &c : cases) {
        // The filter remembers earlier events, so each case needs a fresh one.
        KeyRepeatFilter filter;
        int presses = 0;
        for (const auto &[kind, time] : c.events) {
            if (kind == 'p')
                presses += filter.press(time) ? 1 : 0;
            else
                filter.release(time);
        }
        EXPECT_EQ(presses, c.newPresses) << c.name;
    }
}

} // namespace
