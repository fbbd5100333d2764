/*
 * Opens a Popover around a live MenuPopoverView and checks the window's own behaviour: keyboard
 * focus, closing, height and the life of its native window. The tests call showAt() first, since
 * focus and final size depend on a shown window. They run processEvents() where a change may
 * arrive only through the event loop.
 */
#include "UiCore.h"

#include "switching/DeviceManager.h"
#include "ui/popover/MenuPopoverView.h"
#include "ui/popover/Popover.h"
#include "ui/style/Metrics.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace pellow;
using namespace pellow::ui;
using namespace pellow::test;

namespace {

// Manages one device, because with none the view would open on the settings page instead of the
// main one.
class PopoverTest : public testing::Test {
protected:
    PopoverTest()
        : core({QStringLiteral("Magic Keyboard")}),
          view(new MenuPopoverView(core.store(), core.deviceManager(), core.networkDeviceStore())), popover(view)
    {
    }
    QAbstractButton *button(const char *name) { return view->findChild<QAbstractButton *>(QString::fromLatin1(name)); }

    // The order of these members matters: popover is built from a finished view, and is destroyed
    // first, while core is still alive.
    UiCore core;
    MenuPopoverView *view;
    Popover popover;
};

TEST_F(PopoverTest, tabGoesDownThePageAndEnterOrSpacePressTheFocusedButton)
{
    popover.showAt(QRect(600, 0, 1, 1));
    // QApplication::focusWidget() is null unless a window of the application is active.
    QApplication::setActiveWindow(&popover);
    button("aboutButton")->setFocus();
    QStringList order;
    for (int i = 0; i < 5; ++i) {
        // The name is taken before Tab is pressed, so five rounds record the starting button and
        // the four after it.
        order.append(QApplication::focusWidget()->objectName());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    // "Cancel" and "Release" are hidden while idle with nothing connected.
    EXPECT_EQ(order, (QStringList{QStringLiteral("aboutButton"), QStringLiteral("settingsButton"),
                                  QStringLiteral("switchToMeButton"), QStringLiteral("quickConnectButton"),
                                  QStringLiteral("quitButton")}));

    button("quickConnectButton")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(core.deviceManager().lastResult(), QStringLiteral("Quick connecting..."));

    // The running quick connect has brought this button up; while hidden it could not take the
    // focus.
    button("cancelButton")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    EXPECT_EQ(core.deviceManager().lastResult(), QStringLiteral("Cancelled"));
}

TEST_F(PopoverTest, escapeClosesItAndItsHeightFollowsThePage)
{
    popover.showAt(QRect(600, 0, 1, 1));
    EXPECT_EQ(popover.width(), metrics::kPageWidth + 2);
    const int mainHeight = popover.height();
    // Already at its final height: nothing left to settle.
    QApplication::processEvents();
    EXPECT_EQ(popover.height(), mainHeight);
    view->setSettingsPageFactory([mainHeight] {
        auto *settings = new QWidget;
        settings->setMinimumHeight(mainHeight + 100);
        return settings;
    });
    view->setShowSettings(true);
    QApplication::processEvents();
    // The popover is 2 pixels larger than its page, as in the width above, and mainHeight already
    // includes them: a page of mainHeight + 100 needs mainHeight + 102.
    EXPECT_EQ(popover.height(), mainHeight + 102);
    view->setShowSettings(false);
    QApplication::processEvents();
    // The height has to shrink again too, not just grow.
    EXPECT_EQ(popover.height(), mainHeight);

    QTest::keyClick(&popover, Qt::Key_Escape);
    EXPECT_FALSE(popover.isVisible());
}

} // namespace

namespace {

// Closed, it holds no native window or backing store; opened again, it is
// whole: at its place, its size and with the page it showed.
TEST_F(PopoverTest, aClosedPopoverLetsItsWindowGoAndOpensWholeAgain)
{
    popover.showAt(QRect(600, 0, 1, 1));
    const QRect shownAt = popover.geometry();
    // Makes sure there was a native window, so that finding none after closing means something.
    ASSERT_NE(popover.windowHandle(), nullptr);
    QTest::keyClick(&popover, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_EQ(popover.windowHandle(), nullptr);
    EXPECT_EQ(popover.backingStore(), nullptr);

    popover.showAt(QRect(600, 0, 1, 1));
    QApplication::processEvents();
    EXPECT_TRUE(popover.isVisible());
    ASSERT_NE(popover.windowHandle(), nullptr);
    // The widget's own visible flag does not prove that the newly made native window is on screen.
    EXPECT_TRUE(popover.windowHandle()->isVisible());
    EXPECT_EQ(popover.geometry(), shownAt);
    // True only if all parents up to the window are shown as well, so this covers the page around
    // the button.
    EXPECT_TRUE(button("switchToMeButton")->isVisible());
}

} // namespace
