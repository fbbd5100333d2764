#include "../popover/UiCore.h"
#include "support/DBusTestBus.h"
#include "support/EventLoopWait.h"

#include "switching/DeviceManager.h"
#include "ui/AppDelegate.h"
#include "ui/popover/Popover.h"
#include "ui/tray/StatusItem.h"

#include <QDBusArgument>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QProcess>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

using namespace pellow;
using namespace pellow::ui;
using namespace pellow::test;

// The tray icon on an X display of its own, with a stand-in for a panel's
// StatusNotifierWatcher (or an XEmbed tray) on a private session bus.
namespace {

const QString kWatcher = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString kItemInterface = QStringLiteral("org.kde.StatusNotifierItem");
const QString kItemPath = QStringLiteral("/StatusNotifierItem");

class SignalCounter : public QObject {
    Q_OBJECT
public:
    int count = 0;
public Q_SLOTS:
    void signalled() { ++count; }
};

class TrayTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning());
        // Qt connects its own session bus on first use: nothing may have used it yet.
        ASSERT_FALSE(QDBusConnection(QStringLiteral("qt_default_session_bus")).isConnected());
        bus.exportAddresses();
    }

    bool startWatcher()
    {
        return bus.startTemplate(
            qEnvironmentVariable("PELLOW_FIXTURES") + QStringLiteral("/desktop/status_notifier_watcher.py"), kWatcher);
    }
    void startDelegate()
    {
        delegate = std::make_unique<AppDelegate>(core.store(), core.deviceManager(), core.networkDeviceStore(),
                                                 QDBusConnection::sessionBus());
    }
    QStringList registeredItems()
    {
        const QDBusMessage reply = bus.call(kWatcher, QStringLiteral("/StatusNotifierWatcher"),
                                            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                                            {kWatcher, QStringLiteral("RegisteredStatusNotifierItems")});
        if (reply.arguments().isEmpty())
            return {};
        return qdbus_cast<QStringList>(reply.arguments().first().value<QDBusVariant>().variant());
    }
    // The item's service once the tray icon has registered it with the watcher.
    QString waitForItem()
    {
        QString item;
        waitFor([&] {
            const QStringList items = registeredItems();
            item = items.value(0);
            return !item.isEmpty();
        });
        return item;
    }
    // Calls a method of the item and waits for the answer; the item lives in
    // this process, so the event loop must run meanwhile. What the item sent
    // before the answer has arrived by then.
    bool callItem(const QString &item, const QString &method, const QList<QVariant> &args = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(item, kItemPath, kItemInterface, method);
        message.setArguments(args);
        QDBusPendingCallWatcher call(bus.connection().asyncCall(message));
        const bool answered = waitFor([&] { return call.isFinished(); });
        QCoreApplication::processEvents();
        return answered && !call.isError();
    }
    bool roundTrip(const QString &item)
    {
        return callItem(item, QStringLiteral("Scroll"), {0, QStringLiteral("vertical")});
    }
    void advance(double seconds) { core.clock.advance(Clock::Seconds(seconds)); }

    DBusTestBus bus;
    UiCore core{{QStringLiteral("Magic Keyboard"), QStringLiteral("Magic Trackpad")}};
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(TrayTest, theIconWaitsForATrayHostAndAppearsWithIt)
{
    startDelegate();
    waitFor([] { return false; }, 300);
    EXPECT_EQ(delegate->statusItem().trayIcon(), nullptr);

    ASSERT_TRUE(startWatcher());
    ASSERT_TRUE(waitFor([&] { return delegate->statusItem().trayIcon() != nullptr; }));
    const QString item = waitForItem();
    ASSERT_FALSE(item.isEmpty());
    EXPECT_EQ(delegate->statusItem().trayIcon()->toolTip(), QStringLiteral("Pellow"));
    EXPECT_EQ(delegate->statusItem().symbol(), QStringLiteral("circle.dotted"));
}

// The symbol follows the change signals of the engine and the store at once,
// with no refresh of its own: time passing alone sends nothing.
TEST_F(TrayTest, theImageFollowsEachChangeOnceAndOnlyWhenTheSymbolChanges)
{
    ASSERT_TRUE(startWatcher());
    startDelegate();
    const QString item = waitForItem();
    ASSERT_FALSE(item.isEmpty());
    SignalCounter newIcon;
    ASSERT_TRUE(bus.connection().connect(item, kItemPath, kItemInterface, QStringLiteral("NewIcon"), &newIcon,
                                         SLOT(signalled())));
    ASSERT_TRUE(roundTrip(item));

    advance(60);
    ASSERT_TRUE(roundTrip(item));
    EXPECT_EQ(newIcon.count, 0);

    core.holdWorkerRuns();
    core.deviceManager().connect(false);
    ASSERT_TRUE(roundTrip(item));
    EXPECT_EQ(newIcon.count, 1);
    EXPECT_EQ(delegate->statusItem().symbol(), QStringLiteral("arrow.triangle.2.circlepath"));

    // The texts change while the switch runs; the symbol does not.
    advance(9);
    ASSERT_TRUE(roundTrip(item));
    EXPECT_EQ(newIcon.count, 1);

    core.deviceManager().cancelSwitch();
    ASSERT_TRUE(roundTrip(item));
    EXPECT_EQ(newIcon.count, 2);
    EXPECT_EQ(delegate->statusItem().symbol(), QStringLiteral("circle.dotted"));

    core.setConnected(0, true);
    ASSERT_TRUE(roundTrip(item));
    EXPECT_EQ(newIcon.count, 3);
    EXPECT_EQ(delegate->statusItem().symbol(), QStringLiteral("hand.pinch.fill"));

    // A second device connecting leaves the symbol as it is.
    core.setConnected(1, true);
    core.setConnected(0, false);
    ASSERT_TRUE(roundTrip(item));
    EXPECT_EQ(newIcon.count, 3);

    core.setConnected(1, false);
    ASSERT_TRUE(roundTrip(item));
    EXPECT_EQ(newIcon.count, 4);
    EXPECT_EQ(delegate->statusItem().symbol(), QStringLiteral("circle.dotted"));
}

TEST_F(TrayTest, leftClickShowsThePopoverAndRightClickTogglesIt)
{
    ASSERT_TRUE(startWatcher());
    startDelegate();
    const QString item = waitForItem();
    ASSERT_FALSE(item.isEmpty());
    Popover &popover = delegate->popover();
    const QList<QVariant> at{640, 10};

    ASSERT_TRUE(callItem(item, QStringLiteral("Activate"), at));
    EXPECT_TRUE(waitFor([&] { return popover.isVisible(); }));
    EXPECT_TRUE(popover.isPopup());
    // A left click never closes it.
    ASSERT_TRUE(callItem(item, QStringLiteral("Activate"), at));
    EXPECT_TRUE(popover.isVisible());

    ASSERT_TRUE(callItem(item, QStringLiteral("ContextMenu"), at));
    EXPECT_TRUE(waitFor([&] { return !popover.isVisible(); }));
    ASSERT_TRUE(callItem(item, QStringLiteral("ContextMenu"), at));
    EXPECT_TRUE(waitFor([&] { return popover.isVisible(); }));

    // Where the icon's place is unknown, the press of a right click on it
    // closes the popover first, as the focus going elsewhere does; the click
    // itself then leaves it closed.
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    EXPECT_TRUE(waitFor([&] { return !popover.isVisible(); }));
    ASSERT_TRUE(callItem(item, QStringLiteral("ContextMenu"), at));
    waitFor([] { return false; }, 100);
    EXPECT_FALSE(popover.isVisible());

    // Escape closes it too.
    ASSERT_TRUE(callItem(item, QStringLiteral("Activate"), at));
    ASSERT_TRUE(waitFor([&] { return popover.isVisible(); }));
    QTest::keyClick(&popover, Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return !popover.isVisible(); }));
}

// Without a StatusNotifierWatcher, an XEmbed tray that starts later takes
// the icon, and the popover opens next to it.
TEST_F(TrayTest, anXEmbedTrayThatStartsLaterTakesTheIcon)
{
    startDelegate();
    waitFor([] { return false; }, 200);
    ASSERT_EQ(delegate->statusItem().trayIcon(), nullptr);

    QProcess tray;
    tray.start(QStringLiteral("trayer"),
               {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--height"), QStringLiteral("24")});
    ASSERT_TRUE(tray.waitForStarted());
    ASSERT_TRUE(waitFor([&] { return delegate->statusItem().trayIcon() != nullptr; }));
    ASSERT_TRUE(waitFor([&] { return !delegate->statusItem().geometry().isEmpty(); }));
    const QRect icon = delegate->statusItem().geometry();

    delegate->showPopover();
    ASSERT_TRUE(waitFor([&] { return delegate->popover().isVisible(); }));
    const QRect popover = delegate->popover().frameGeometry();
    EXPECT_GE(popover.top(), icon.bottom());
    EXPECT_LE(popover.top(), icon.bottom() + 10);
    EXPECT_LE(popover.right(), 1279);
    // The screen as a person would see it, for a look, once painted.
    waitFor([] { return false; }, 300);
    QDir().mkpath(QStringLiteral(PELLOW_SCREENSHOT_DIR));
    QGuiApplication::primaryScreen()
        ->grabWindow(0, 0, 0, 400, 480)
        .save(QStringLiteral(PELLOW_SCREENSHOT_DIR) + QStringLiteral("/tray-xembed.png"));
    tray.terminate();
    tray.waitForFinished();
}

} // namespace

#include "TrayTest.moc"
