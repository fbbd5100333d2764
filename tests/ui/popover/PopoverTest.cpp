/*
 * Tests the popover window around a live MenuPopoverView: keyboard focus and key presses, its size
 * as pages change, and closing on Escape. Key events go to the widget that has the focus, as a
 * user's would, and the effect is read from the device manager or the window. Size changes are
 * checked after a pass of the event loop.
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

class PopoverTest : public testing::Test {
protected:
    PopoverTest()
        : core({QStringLiteral("Magic Keyboard")}),
          view(new MenuPopoverView(core.store(), core.deviceManager(), core.networkDeviceStore())), popover(view)
    {
    }
    QAbstractButton *button(const char *name) { return view->findChild<QAbstractButton *>(QString::fromLatin1(name)); }

    UiCore core;
    MenuPopoverView *view;
    Popover popover;
};

TEST_F(PopoverTest, tabGoesDownThePageAndEnterOrSpacePressTheFocusedButton)
{
    popover.showAt(QRect(600, 0, 1, 1));
    // QApplication::focusWidget() is null unless one of the application's windows is active, and
    // the loop below uses it without a check.
    QApplication::setActiveWindow(&popover);
    button("aboutButton")->setFocus();
    QStringList order;
    // The name is noted before Tab is pressed, so the list begins with the button focused above.
    for (int i = 0; i < 5; ++i) {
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

    // The cancel button can take the focus now because the quick connect just started has brought
    // it on screen.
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
    // The page asks for the old window height plus 100, and the window adds 2 of its own, as it
    // does to the width. A main height of 400 would thus give 502.
    EXPECT_EQ(popover.height(), mainHeight + 102);
    view->setShowSettings(false);
    QApplication::processEvents();
    EXPECT_EQ(popover.height(), mainHeight);

    QTest::keyClick(&popover, Qt::Key_Escape);
    EXPECT_FALSE(popover.isVisible());
}

} // namespace
