/*
 * Drives the popover's view through its own buttons and setters and checks the outcome both in the
 * device manager and in the widgets. The fixture hands the store, device manager and network
 * device store of one UiCore to the view, so a change made through core has to reach the widgets
 * without a refresh call. Widgets are found by object name, which makes those names part of what
 * is tested. FirstRunTest repeats the setup with an empty device list, where the view turns to the
 * settings page.
 */
#include "NamedChild.h"
#include "UiCore.h"

#include "ui/popover/MainPage.h"
#include "ui/popover/MenuPopoverView.h"
#include "ui/widgets/ElidedLabel.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace pellow;
using namespace pellow::ui;
using namespace pellow::test;
using State = DeviceOwnershipState;
using Page = MenuPopoverView::Page;

namespace {

// The real device manager, store and peer link behind the popover's content.
class MenuPopoverViewTest : public testing::Test {
protected:
    // Two devices by default, so that a test can connect one alone or both, by index 0 and 1.
    explicit MenuPopoverViewTest(const QStringList &devices = {QStringLiteral("Magic Keyboard"),
                                                               QStringLiteral("Magic Trackpad")})
        : core(devices), view(core.store(), core.deviceManager(), core.networkDeviceStore())
    {
    }

    // T has to match as well as the name: a widget of that name but another class counts as
    // missing. The helpers below need a name that exists, since namedChild records a failure and
    // then still returns null.
    template <typename T = QWidget>
    T *child(const char *name)
    {
        return namedChild<T>(view, name);
    }
    // Asks whether the widget would show if the view did, so it works while the view has never
    // been on screen; plain isVisible() would be false then.
    bool visible(const char *name) { return child(name)->isVisibleTo(&view); }
    void click(const char *name) { child<QAbstractButton>(name)->click(); }
    QString subtitle() { return child<QLabel>("subtitle")->text(); }

    // Declared before view, so it is built first and destroyed last: view is constructed from the
    // objects core hands out.
    UiCore core;
    MenuPopoverView view;
};

TEST_F(MenuPopoverViewTest, switchToMeStartsATakeOverThatShowsAsItRunsAndCancelEndsIt)
{
    click("switchToMeButton");
    // No events are processed after the click, so state and widgets must have changed by the time
    // it returns.
    EXPECT_TRUE(core.deviceManager().isSwitching());
    EXPECT_EQ(core.deviceManager().ownershipState(), State::switchingToThisMac);
    EXPECT_EQ(child<QLabel>("title")->text(), QStringLiteral("Taking pellow"));
    EXPECT_TRUE(visible("spinner"));
    EXPECT_TRUE(visible("cancelButton"));
    EXPECT_FALSE(visible("switchToMeButton"));
    EXPECT_FALSE(visible("peerLine"));

    click("cancelButton");
    EXPECT_FALSE(core.deviceManager().isSwitching());
    EXPECT_EQ(core.deviceManager().lastResult(), QStringLiteral("Cancelled"));
    EXPECT_EQ(child<QLabel>("title")->text(), QStringLiteral("Ready to switch"));
    EXPECT_TRUE(visible("switchToMeButton"));
    EXPECT_FALSE(visible("cancelButton"));
}

TEST_F(MenuPopoverViewTest, quickConnectTakesOverWithoutThePeer)
{
    // With a peer saved there is one to pass over. The state is the same as for a plain take over,
    // so the result text is what tells the two apart.
    core.savePeer(QStringLiteral("3F9A0C"), QStringLiteral("Studio"));
    click("quickConnectButton");
    EXPECT_EQ(core.deviceManager().ownershipState(), State::switchingToThisMac);
    EXPECT_EQ(core.deviceManager().lastResult(), QStringLiteral("Quick connecting..."));
}

TEST_F(MenuPopoverViewTest, aConnectedDeviceOffersReleaseWhichStartsARelease)
{
    // One of the two devices is enough to swap "Switch" for "Release".
    core.setConnected(1, true);
    EXPECT_FALSE(visible("switchToMeButton"));
    ASSERT_TRUE(visible("releaseButton"));
    click("releaseButton");
    EXPECT_EQ(core.deviceManager().ownershipState(), State::releasing);
    EXPECT_EQ(subtitle(), QStringLiteral("Releasing..."));
    // No "Cancel" for a release.
    EXPECT_FALSE(visible("cancelButton"));
}

TEST_F(MenuPopoverViewTest, thePeerLineFollowsTheSavedPeerAndItsReachability)
{
    auto *line = child<ElidedLabel>("peerLine");
    EXPECT_EQ(line->text(), QStringLiteral("No peer added"));
    core.savePeer(QStringLiteral("3fa9-1c7d"), QStringLiteral("Studio"));
    // The dash is dropped, the letters are capitals and six characters remain: 3fa9-1c7d becomes
    // 3FA91C7D and then 3FA91C.
    EXPECT_EQ(line->text(), QStringLiteral("Peer waiting, ID 3FA91C"));
    // The registry is addressed by the ID as it was saved, not by the short form on screen.
    core.networkDeviceStore().registry().updateReachability(QStringLiteral("3fa9-1c7d"), true, true);
    EXPECT_EQ(line->text(), QStringLiteral("Peer reachable, ID 3FA91C"));
}

TEST_F(MenuPopoverViewTest, comingOnScreenFinishesARunningConnectFromTheLiveState)
{
    click("switchToMeButton");
    // Stops here if no switch runs, as the checks after show() would then prove nothing.
    ASSERT_TRUE(core.deviceManager().isSwitching());
    core.setConnected(0, true);
    core.setConnected(1, true);
    view.show();
    EXPECT_FALSE(core.deviceManager().isSwitching());
    EXPECT_EQ(core.deviceManager().ownershipState(), State::thisMac);
    EXPECT_EQ(child<QLabel>("title")->text(), QStringLiteral("This Mac has pellow"));
}

TEST_F(MenuPopoverViewTest, quitAsksTheApplicationToTerminate)
{
    QSignalSpy terminate(&view, &MenuPopoverView::terminateRequested);
    click("quitButton");
    EXPECT_EQ(terminate.count(), 1);
}

TEST_F(MenuPopoverViewTest, pagesByTheFlagsWithAboutAboveSettings)
{
    // Counting the calls tells a page that is made afresh from one that is kept.
    int settingsPagesMade = 0;
    view.setSettingsPageFactory([&settingsPagesMade] {
        ++settingsPagesMade;
        return new QWidget;
    });
    int aboutPagesMade = 0;
    view.setAboutPageFactory([&aboutPagesMade] {
        ++aboutPagesMade;
        return new QWidget;
    });
    // Main page visible, settings page existing, about page visible. Settings is tested for
    // existence because it goes away when left, about for visibility because it is kept.
    auto shown = [&] {
        return std::make_tuple(view.mainPage().isVisibleTo(&view), view.settingsPage() != nullptr,
                               view.aboutPage() && view.aboutPage()->isVisibleTo(&view));
    };
    EXPECT_EQ(view.page(), Page::main);
    EXPECT_EQ(shown(), std::make_tuple(true, false, false));
    EXPECT_EQ(aboutPagesMade, 0);

    click("settingsButton");
    EXPECT_EQ(view.page(), Page::settings);
    EXPECT_EQ(shown(), std::make_tuple(false, true, false));
    EXPECT_TRUE(view.settingsPage()->isVisibleTo(&view));
    // About over settings; closing it returns to settings, on a page made afresh.
    view.setShowAbout(true);
    EXPECT_EQ(shown(), std::make_tuple(false, false, true));
    // The settings flag from the click is still set, so the view falls back to settings and not to
    // the main page.
    view.setShowAbout(false);
    EXPECT_EQ(shown(), std::make_tuple(false, true, false));
    EXPECT_EQ(settingsPagesMade, 2);
    view.setShowSettings(false);
    EXPECT_EQ(shown(), std::make_tuple(true, false, false));

    click("aboutButton");
    EXPECT_EQ(view.page(), Page::about);
    EXPECT_EQ(shown(), std::make_tuple(false, false, true));
    // Made at the first visit, and kept for the later ones.
    EXPECT_EQ(aboutPagesMade, 1);
}

TEST_F(MenuPopoverViewTest, anEmptiedDeviceListTurnsToTheSettingsPage)
{
    view.setSettingsPageFactory([] { return new QWidget; });
    core.preferences().setValue(PreferenceKeys::managedDeviceAddresses, QStringList{});
    core.store().loadPeripherals();
    EXPECT_EQ(view.page(), Page::settings);
    ASSERT_NE(view.settingsPage(), nullptr);
    EXPECT_TRUE(view.settingsPage()->isVisibleTo(&view));
    // The empty list alone brought the page up; the flag for a requested settings page stays
    // false.
    EXPECT_FALSE(view.showSettings());
}

TEST_F(MenuPopoverViewTest, withoutAnAboutPageTheInfoButtonLeavesTheOtherPagesReachable)
{
    view.setSettingsPageFactory([] { return new QWidget; });
    click("aboutButton");
    EXPECT_EQ(view.page(), Page::main);
    // About ranks above settings, so a request for it that lingered here could keep this click
    // from showing settings.
    click("settingsButton");
    EXPECT_EQ(view.page(), Page::settings);
}

class FirstRunTest : public MenuPopoverViewTest {
protected:
    // The braces pass an empty list; they do not select the default argument.
    FirstRunTest() : MenuPopoverViewTest({}) {}
};

TEST_F(FirstRunTest, withoutManagedDevicesTheSettingsPageComesFirstWhenThereIsOne)
{
    EXPECT_EQ(view.page(), Page::settings);
    // Without a settings page to make, the main page stands in for it.
    EXPECT_TRUE(view.mainPage().isVisibleTo(&view));
    view.setSettingsPageFactory([] { return new QWidget; });
    // A QPointer turns null when its page is deleted, so the comparison below also catches a page
    // that was replaced by a new one at the same address.
    QPointer<QWidget> settings = view.settingsPage();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->isVisibleTo(&view));
    EXPECT_FALSE(view.mainPage().isVisibleTo(&view));
    // Leaving it changes nothing while no device is managed: the same page stays.
    view.setShowSettings(false);
    EXPECT_EQ(view.settingsPage(), settings.data());
    EXPECT_TRUE(settings->isVisibleTo(&view));
}

} // namespace
