/*
 * Drives the popover view with the settings page hosted in it, over the objects UiCore supplies.
 * The fixture hosts the page before it shows the view, and the tests then reach the page through
 * settingsPage(), which is null while no settings page is up. The two fixtures differ only in the
 * device list they start with, and that alone decides whether the page is open from the start.
 */
#include "ui/popover/NamedChild.h"
#include "ui/popover/UiCore.h"

#include "ui/SettingsPageHost.h"
#include "ui/popover/MainPage.h"
#include "ui/popover/MenuPopoverView.h"
#include "ui/setup/SetupView.h"
#include "ui/widgets/BackButton.h"

#include <QAbstractButton>
#include <QApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace pellow;
using namespace pellow::ui;
using namespace pellow::test;

namespace {

// The real settings page in the popover, on the real objects.
class SettingsPageHostTest : public testing::Test {
protected:
    explicit SettingsPageHostTest(const QStringList &devices = {QStringLiteral("Magic Keyboard")})
        : core(devices), view(core.store(), core.deviceManager(), core.networkDeviceStore())
    {
        hostSettingsPage(view, {core.store(), core.networkDeviceStore(), core.deviceManager(), core.preferences(),
                                core.loginItem(), core.clock, [this] { ++uninstalls; }});
        view.show();
    }
    SetupView *settingsPage() const { return qobject_cast<SetupView *>(view.settingsPage()); }

    // Declared before the view, which is built from the core's objects. Members are destroyed in
    // reverse order, so the view goes first.
    UiCore core;
    MenuPopoverView view;
    int uninstalls = 0;
};

TEST_F(SettingsPageHostTest, theGearOpensTheSettingsPageAndItsBackControlReturns)
{
    EXPECT_EQ(settingsPage(), nullptr);
    namedChild<QAbstractButton>(view, "settingsButton")->click();
    // A QPointer turns null when its object is deleted, which is what the last expectation reads.
    QPointer<SetupView> page = settingsPage();
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->isVisible());
    EXPECT_FALSE(view.mainPage().isVisible());
    ASSERT_TRUE(page->backButton()->isVisible());

    QTest::mouseClick(page->backButton(), Qt::LeftButton);
    EXPECT_TRUE(view.mainPage().isVisible());
    EXPECT_FALSE(view.showSettings());
    // The page of that visit goes once its click is over.
    QApplication::processEvents();
    // Outside an event loop processEvents() leaves deferred deletes in the queue, so they are sent
    // by hand. The null receiver means those of every object.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(page.isNull());
}

TEST_F(SettingsPageHostTest, aConfirmedUninstallReachesTheApplication)
{
    view.setShowSettings(true);
    ASSERT_NE(settingsPage(), nullptr);
    Q_EMIT settingsPage()->uninstallConfirmed();
    EXPECT_EQ(uninstalls, 1);
}

class FirstRunSettingsTest : public SettingsPageHostTest {
protected:
    // The empty list is passed explicitly, because leaving the argument out would bring in the
    // default keyboard.
    FirstRunSettingsTest() : SettingsPageHostTest({}) {}
};

TEST_F(FirstRunSettingsTest, aNewUserSeesTheSettingsPageWithNoWayBack)
{
    ASSERT_NE(settingsPage(), nullptr);
    EXPECT_TRUE(settingsPage()->isVisible());
    EXPECT_FALSE(settingsPage()->backButton()->isVisible());
    EXPECT_FALSE(view.mainPage().isVisible());
}

} // namespace
