/*
 * Feeds the popover's main page with chosen states and reads back the texts, symbols, tints and
 * buttons it would show. A test fills a MainPageContent::Source, starting from twoDevices(), and
 * present() turns it into content for the fixture's one page. Tests with a table reuse that page
 * for each row, so they also catch anything left over from the row before. A hotkey failure takes
 * a path of its own, straight to the page and not through the source.
 */
#include "NamedChild.h"

#include "ui/popover/MainPage.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/KeyBadge.h"
#include "ui/widgets/StatusDot.h"
#include "ui/widgets/SymbolView.h"
#include "ui/widgets/TextButton.h"

#include <QLabel>

#include <gtest/gtest.h>

using namespace pellow;
using namespace pellow::ui;
using pellow::test::namedChild;
using State = DeviceOwnershipState;

namespace {

// One row of the status card's table: a state, and what the page must show for it when no last
// result is set.
struct StateRow {
    State state;
    const char *title;
    const char *subtitle;
    const char *symbol;
    Tint tint;
    int connected; // of the two managed devices
};

// The status card's table, with the devices connected as the state says.
const StateRow kStates[] = {
    {State::unknown, "Set up your devices", "Choose the Magic devices to manage.", "questionmark.circle",
     Tint::secondary, 0},
    {State::thisMac, "This Mac has pellow", "Managed devices are available here.", "hand.pinch.fill", Tint::green, 2},
    {State::partiallyThisMac, "Partly on this Mac", "Some devices are here, some are not.", "circle.lefthalf.filled",
     Tint::orange, 1},
    {State::otherMac, "Other Mac has pellow", "The other Mac is using the devices.", "desktopcomputer", Tint::secondary,
     0},
    {State::released, "Ready to switch", "Devices are free to connect.", "circle.dotted", Tint::secondary, 0},
    {State::switchingToThisMac, "Taking pellow", "Connecting devices...", "arrow.triangle.2.circlepath", Tint::orange,
     0},
    {State::releasing, "Letting go", "Releasing...", "arrow.right.circle", Tint::orange, 2},
    {State::failed, "Needs a nudge", "Try switching again.", "exclamationmark.triangle.fill", Tint::red, 0},
};

// Builds a source with a keyboard and a trackpad, connected from the front: 1 connects the
// keyboard alone, 2 connects both. The state, the switching flag and the connections are set
// independently and nothing makes them agree, so a caller can ask for any mix.
MainPageContent::Source twoDevices(State state, bool switching, int connected)
{
    MainPageContent::Source source;
    source.ownershipState = state;
    source.isSwitching = switching;
    source.peripherals = {{QStringLiteral("AA:01"), QStringLiteral("Magic Keyboard"), connected >= 1},
                          {QStringLiteral("AA:02"), QStringLiteral("Magic Trackpad"), connected >= 2}};
    return source;
}

class MainPageTest : public testing::Test {
protected:
    MainPageTest() : page(QStringLiteral("v0.1.0 (7)")) {}

    // Goes through from(), so the tests cover the step from source to content as well as the page
    // itself.
    void present(const MainPageContent::Source &source) { page.present(MainPageContent::from(source)); }

    template <typename T = QWidget>
    T *child(const char *name)
    {
        return namedChild<T>(page, name);
    }
    // The page is never shown, so isVisible() would be false for all its children. isVisibleTo()
    // asks whether the child would show if the page did.
    bool visible(const char *name) { return child(name)->isVisibleTo(&page); }
    QString text(const char *name) { return child<QLabel>(name)->text(); }
    // Searched anew at each call, because present() can change the number of rows. Pointers from
    // an earlier call should not be used after it.
    QList<QWidget *> rows() { return page.findChildren<QWidget *>(QStringLiteral("deviceRow")); }

    MainPage page;
};

TEST_F(MainPageTest, everyOwnershipStateWithAndWithoutASwitchShowsItsTextsSymbolAndButtons)
{
    for (const StateRow &row : kStates) {
        // Each state is tried with the flag both ways, 16 passes in all, including mixes such as
        // released while switching, since the page takes the two as separate inputs.
        for (const bool switching : {false, true}) {
            SCOPED_TRACE(std::string(row.title) + (switching ? ", switching" : ", idle"));
            present(twoDevices(row.state, switching, row.connected));

            EXPECT_EQ(text("title"), QString::fromUtf8(row.title));
            EXPECT_EQ(text("subtitle"), QString::fromUtf8(row.subtitle));
            EXPECT_EQ(child<SymbolView>("statusSymbol")->symbol(), QString::fromUtf8(row.symbol));
            EXPECT_EQ(child<SymbolView>("statusSymbol")->tint(), row.tint);
            // The spinner takes the symbol's place while a switch runs.
            EXPECT_EQ(visible("spinner"), switching);
            EXPECT_EQ(visible("statusSymbol"), !switching);
            // Cancel follows the state and not the switching flag: it shows for switchingToThisMac
            // even when idle, and stays hidden for releasing even while a switch runs.
            EXPECT_EQ(visible("cancelButton"), row.state == State::switchingToThisMac);

            // Only "Cancel" remains while a switch runs; otherwise the buttons
            // follow the connection flags, not the state.
            const bool anyConnected = row.connected > 0;
            EXPECT_EQ(visible("peerLine"), !switching);
            // When idle, one connected device is enough to swap the buttons: partiallyThisMac,
            // with one of two, shows release, while failed, with none, shows the switch and quick
            // connect buttons.
            EXPECT_EQ(visible("switchToMeButton"), !switching && !anyConnected);
            EXPECT_EQ(visible("quickConnectButton"), !switching && !anyConnected);
            EXPECT_EQ(visible("releaseButton"), !switching && anyConnected);

            const QList<QWidget *> deviceRows = rows();
            // An assertion, because the loop below indexes both rows.
            ASSERT_EQ(deviceRows.size(), 2);
            for (int i = 0; i < 2; ++i) {
                // twoDevices() connects from the front, so with a count of 1 row 0 is connected
                // and row 1 is not.
                const bool connected = i < row.connected;
                auto *word = deviceRows[i]->findChild<QLabel *>(QStringLiteral("deviceWord"));
                auto *dot = deviceRows[i]->findChild<StatusDot *>(QStringLiteral("deviceDot"));
                EXPECT_EQ(word->isVisibleTo(&page), !switching);
                // The word is hidden during a switch, so what it says then is left open.
                if (!switching) {
                    EXPECT_EQ(word->text(), connected ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
                }
                // A connection outweighs the switch: with one of two connected during a switch,
                // the first dot is green and the second orange. Once idle, the second turns grey.
                EXPECT_EQ(dot->tint(), connected ? Tint::green : switching ? Tint::orange : Tint::grey);
            }
        }
    }
}

TEST_F(MainPageTest, subtitlesThatComeFromTheLastResultOrTheOneDevice)
{
    struct Case {
        State state;
        QString lastResult;
        qsizetype devices;
        QString subtitle;
    };
    // Releasing and failed show the last result in place of their usual subtitle.
    // switchingToThisMac passes over the result and names the device if there is just one, so
    // "Asking peer to release..." does not appear. With two devices it keeps the general wording.
    const Case cases[] = {
        {State::releasing, QStringLiteral("Release may have failed"), 2, QStringLiteral("Release may have failed")},
        {State::failed, QStringLiteral("Turn the device off and on, then try again."), 2,
         QStringLiteral("Turn the device off and on, then try again.")},
        {State::switchingToThisMac, QStringLiteral("Asking peer to release..."), 1,
         QStringLiteral("Connecting Magic Keyboard...")},
        {State::switchingToThisMac, {}, 2, QStringLiteral("Connecting devices...")},
        // A last result other states do not show.
        {State::thisMac, QStringLiteral("Connected!"), 2, QStringLiteral("Managed devices are available here.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subtitle.toStdString());
        MainPageContent::Source source = twoDevices(c.state, true, 0);
        // Cuts the list from its end, so a count of 1 leaves the keyboard, the name the third case
        // expects.
        source.peripherals.resize(c.devices);
        source.lastResult = c.lastResult;
        present(source);
        EXPECT_EQ(text("subtitle"), c.subtitle);
    }
}

TEST_F(MainPageTest, deviceRowsShowTheSymbolOfTheirNameInTheStoresOrder)
{
    MainPageContent::Source source = twoDevices(State::released, false, 0);
    source.peripherals.append({QStringLiteral("AA:03"), QStringLiteral("Office Mouse"), false});
    // This device has its address for a name, which says nothing of its kind, so the general radio
    // waves symbol is expected.
    source.peripherals.append({QStringLiteral("AA:04"), QStringLiteral("AA:04"), false});
    present(source);
    const QStringList symbols{QStringLiteral("keyboard"), QStringLiteral("rectangle.and.hand.point.up.left"),
                              QStringLiteral("computermouse"), QStringLiteral("dot.radiowaves.left.and.right")};
    const QList<QWidget *> deviceRows = rows();
    // Must hold before the loop reads four rows by index.
    ASSERT_EQ(deviceRows.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(deviceRows[i]->findChild<SymbolView *>(QStringLiteral("deviceSymbol"))->symbol(), symbols[i]);
        EXPECT_EQ(deviceRows[i]->findChild<ElidedLabel *>(QStringLiteral("deviceName"))->text(),
                  source.peripherals[i].name);
    }
    // Fewer devices later: the rows follow.
    source.peripherals.resize(1);
    // The surplus rows must be gone as soon as this returns. No events run before the count, so
    // rows that were only marked for later deletion and still belonged to the page would be found.
    present(source);
    EXPECT_EQ(rows().size(), 1);
}

TEST_F(MainPageTest, peerLine)
{
    struct Case {
        const char *what;
        std::optional<NetworkDevice> peer;
        bool reachable;
        QString text;
    };
    auto peer = [](const QString &id, const QString &name, std::optional<QString> host = {}) {
        NetworkDevice device;
        device.id = id;
        device.name = name;
        device.host = host;
        return std::optional<NetworkDevice>(device);
    };
    // The shown ID is the peer's id without dashes and spaces, in capitals and cut to six
    // characters: "3fa9-1c7d-4410" gives 3FA91C, and " ab-c " gives ABC with no padding. If the id
    // is the same as the name, a known host is shown instead; without a host the id is used after
    // all, so Studio becomes STUDIO.
    const Case cases[] = {
        {"no peer", std::nullopt, false, QStringLiteral("No peer added")},
        {"lower-case id with dashes", peer(QStringLiteral("3fa9-1c7d-4410"), QStringLiteral("Studio")), false,
         QStringLiteral("Peer waiting, ID 3FA91C")},
        {"reachable", peer(QStringLiteral("3F9A0C"), QStringLiteral("Studio")), true,
         QStringLiteral("Peer reachable, ID 3F9A0C")},
        {"id is the name, with a host",
         peer(QStringLiteral("Studio"), QStringLiteral("Studio"), QStringLiteral("10.0.0.7")), false,
         QStringLiteral("Peer waiting, 10.0.0.7")},
        {"id is the name, no host", peer(QStringLiteral("Studio"), QStringLiteral("Studio")), false,
         QStringLiteral("Peer waiting, ID STUDIO")},
        {"short id", peer(QStringLiteral(" ab-c "), QStringLiteral("Mac")), false,
         QStringLiteral("Peer waiting, ID ABC")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        MainPageContent::Source source = twoDevices(State::released, false, 0);
        source.activePeer = c.peer;
        // Set apart from the peer itself. It decides both the word, reachable or waiting, and the
        // colour of the dot.
        source.isPeerReachable = c.reachable;
        present(source);
        EXPECT_EQ(child<ElidedLabel>("peerLine")->text(), c.text);
        EXPECT_EQ(child<StatusDot>("peerDot")->tint(), c.reachable ? Tint::green : Tint::grey);
    }
}

TEST_F(MainPageTest, headerAndFooter)
{
    present(twoDevices(State::released, false, 0));
    // The badge shows the modifier keys as signs, and the tooltip spells them out in words.
    EXPECT_EQ(child<KeyBadge>("hotkeyBadge")->keys(), QString::fromUtf8("\u2303 \u2325 D"));
    EXPECT_EQ(child("hotkeyBadge")->toolTip(), QStringLiteral("Control Option D"));
    EXPECT_EQ(child("aboutButton")->accessibleName(), QStringLiteral("About"));
    EXPECT_EQ(child("settingsButton")->accessibleName(), QStringLiteral("Settings"));
    EXPECT_EQ(text("versionText"), QStringLiteral("v0.1.0 (7)"));
    EXPECT_EQ(child<TextButton>("quitButton")->text(), QStringLiteral("Quit"));
}

// A hotkey that could not be had: the badge says so, and why, until it works.
TEST_F(MainPageTest, hotkeyBadgeTellsWhyTheKeyIsUnavailable)
{
    present(twoDevices(State::released, false, 0));
    auto *badge = child<KeyBadge>("hotkeyBadge");
    const struct {
        HotkeyStatus status;
        const char *tooltip;
    } cases[] = {
        {HotkeyStatus::keyTaken, "Control Option D is unavailable: another program holds this key (status 3)"},
        {HotkeyStatus::declined, "Control Option D is unavailable: the desktop declined the shortcut (status 4)"},
        {HotkeyStatus::unavailable,
         "Control Option D is unavailable: this desktop offers no global shortcuts; bind a "
         "key to \u201cpellow --switch\u201d in its keyboard settings (status 1)"},
    };
    for (const auto &c : cases) {
        // Each failure goes straight over the one before, with no clearing in between, so the
        // tooltip must be replaced as a whole.
        page.presentHotkeyFailure(c.status);
        EXPECT_TRUE(badge->isUnavailable());
        EXPECT_EQ(badge->toolTip(), QString::fromUtf8(c.tooltip));
        // The reason has to reach a screen reader as well, so the accessible name repeats the
        // tooltip.
        EXPECT_EQ(badge->accessibleName(), badge->toolTip());
    }
    // No status means the key works again, and the tooltip must return to the plain key names with
    // no reason left behind.
    page.presentHotkeyFailure(std::nullopt);
    EXPECT_FALSE(badge->isUnavailable());
    EXPECT_EQ(badge->toolTip(), QStringLiteral("Control Option D"));
}

} // namespace
