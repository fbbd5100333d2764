/*
 * Renders popover pages to PNG files in a light and a dark version, and checks each popover for
 * clipped widgets, wrapped labels too low for their text and texts of low contrast. The test
 * parameter picks the palette, which SetUp puts on the application and TearDown takes back. A test
 * builds a page from made-up content or from a live UiCore, wraps it in a Popover and passes that
 * to save(). The symbol sheet is painted straight onto a pixmap and goes without those checks.
 */
#include "UiCore.h"

#include "ui/DarkPalette.h"
#include "ui/SettingsPageHost.h"
#include "ui/TextContrast.h"
#include "ui/icons/AppIcon.h"
#include "ui/icons/Symbols.h"
#include "ui/popover/MainPage.h"
#include "ui/popover/MenuPopoverView.h"
#include "ui/popover/Popover.h"
#include "ui/style/Metrics.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QLabel>
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

using namespace pellow;
using namespace pellow::ui;
using namespace pellow::test;
using State = DeviceOwnershipState;

// Pictures of the popover in every state, light and dark, under the build
// folder (screenshots/ui), for a person to look at.
namespace {

// One main page to draw. The values go to the page as they stand and nothing derives one from
// another, so a row has to be consistent in itself.
struct Shot {
    // Becomes part of the file name, so it must differ from the other pictures' names, or one
    // would overwrite the other.
    const char *name;
    State state;
    bool switching;
    // How many of the two devices are connected, counted from the first: 1 is the keyboard alone,
    // 2 is both.
    int connected;
    const char *lastResult;
    bool peerReachable;
};

const Shot kShots[] = {
    {"unknown", State::unknown, false, 0, "", false},
    {"thisMac", State::thisMac, false, 2, "Connected!", true},
    {"partiallyThisMac", State::partiallyThisMac, false, 1, "Partially connected", true},
    {"otherMac", State::otherMac, false, 0, "Other Mac has pellow", true},
    {"released", State::released, false, 0, "Released. Pair on other Mac", false},
    {"switchingToThisMac", State::switchingToThisMac, true, 0, "Asking peer to release...", true},
    {"releasing", State::releasing, true, 2, "", true},
    {"failed", State::failed, false, 0, "Turn the device off and on, then try again.", false},
};

// The parameter is true for the dark palette.
class ScreenshotTest : public testing::TestWithParam<bool> {
protected:
    // Read before SetUp changes the palette. Each test gets a new fixture, so this relies on the
    // previous TearDown having put the light one back.
    ScreenshotTest() : light_(QApplication::palette()) {}
    void SetUp() override
    {
        // Without a usable font the pictures would say nothing about the texts. A failure here
        // skips the test body, while TearDown still runs.
        ASSERT_FALSE(QFontInfo(QApplication::font()).family().isEmpty());
        if (GetParam())
            QApplication::setPalette(darkPalette());
        ASSERT_TRUE(QDir().mkpath(dir()));
    }
    void TearDown() override { QApplication::setPalette(light_); }

    // The build has to define the macro as a string literal, as QStringLiteral takes nothing else.
    static QString dir() { return QStringLiteral(PELLOW_SCREENSHOT_DIR); }
    QString file(const char *name) const
    {
        // "thisMac" in the dark run gives thisMac-dark.png in that folder.
        return dir() + QStringLiteral("/%1-%2.png").arg(QString::fromLatin1(name), GetParam() ? "dark" : "light");
    }

    // Shows the window, saves its picture and checks that nothing of it is cut off.
    // slideMs: how long a page's own opening animation runs.
    void save(Popover &popover, const char *name, int slideMs = 0)
    {
        popover.showAt(QRect(640, 0, 1, 1));
        if (slideMs > 0)
            QTest::qWait(slideMs);
        // Lets pending layout and show events finish, so that sizes are final before they are
        // measured.
        QApplication::processEvents();
        for (QWidget *child : popover.findChildren<QWidget *>()) {
            // Hidden widgets, such as the buttons of other states, are not laid out for this
            // picture and would give false alarms.
            if (!child->isVisibleTo(&popover))
                continue;
            // A child's position is relative to its own parent, so it is mapped to the popover
            // before the two rectangles are compared.
            const QRect inWindow(child->mapTo(&popover, QPoint(0, 0)), child->size());
            EXPECT_TRUE(popover.rect().contains(inWindow)) << name << ": " << child->objectName().toStdString();
            // A wrapped label can lie fully inside the window and still lose its last line, so its
            // height is compared with what the text needs at this width.
            if (auto *label = qobject_cast<QLabel *>(child); label && label->wordWrap()) {
                EXPECT_GE(label->height(), label->heightForWidth(label->width())) << name;
            }
        }
        const QImage picture = popover.grab().toImage();
        EXPECT_TRUE(picture.save(file(name)));
        // Works on the widgets and the picture together, so it has to run while the popover still
        // looks as it did when grabbed.
        EXPECT_EQ(lowContrastTexts(popover, picture), QStringList()) << name;
        popover.close();
    }

    QPalette light_;
};

TEST_P(ScreenshotTest, mainPageInEveryState)
{
    for (const Shot &shot : kShots) {
        auto *page = new MainPage(QStringLiteral("v0.1.0 (128)"));
        // The page stands here without the view around it, so its width is set by hand.
        page->setFixedWidth(metrics::kPageWidth);
        MainPageContent::Source source;
        source.ownershipState = shot.state;
        source.isSwitching = shot.switching;
        source.lastResult = QString::fromUtf8(shot.lastResult);
        source.peripherals = {{QStringLiteral("AA:01"), QStringLiteral("Magic Keyboard"), shot.connected >= 1},
                              {QStringLiteral("AA:02"), QStringLiteral("Magic Trackpad"), shot.connected >= 2}};
        // Every state but "released" gets this peer; that picture shows the page with no peer at
        // all.
        NetworkDevice peer;
        peer.id = QStringLiteral("3F9A0C21D4E84B7C9A1E2B3C4D5E6F70");
        peer.name = QStringLiteral("Studio");
        if (shot.state != State::released)
            source.activePeer = peer;
        source.isPeerReachable = shot.peerReachable;
        page->present(MainPageContent::from(source));
        Popover popover(page);
        save(popover, shot.name);
    }
}

// Another program holds the hotkey: the badge is struck through.
TEST_P(ScreenshotTest, mainPageWithTheHotkeyUnavailable)
{
    auto *page = new MainPage(QStringLiteral("v0.1.0 (128)"));
    page->setFixedWidth(metrics::kPageWidth);
    MainPageContent::Source source;
    source.ownershipState = State::thisMac;
    source.peripherals = {{QStringLiteral("AA:01"), QStringLiteral("Magic Keyboard"), true}};
    page->present(MainPageContent::from(source));
    // The hotkey's status is not part of the content source and is handed to the page separately.
    page->presentHotkeyFailure(HotkeyStatus::keyTaken);
    Popover popover(page);
    save(popover, "hotkey-unavailable");
}

// The whole popover on the real objects, with one device of a long name.
TEST_P(ScreenshotTest, popoverOnTheLiveObjects)
{
    UiCore core(
        {QStringLiteral("Magic Keyboard with Touch ID and Numeric Keypad"), QStringLiteral("MX Master 3S Mouse")});
    // Only the second device is connected, so the picture shows a connected and an unconnected row
    // together.
    core.setConnected(1, true);
    core.savePeer(QStringLiteral("Studio"), QStringLiteral("Studio"), QStringLiteral("192.168.1.20"));
    auto *view = new MenuPopoverView(core.store(), core.deviceManager(), core.networkDeviceStore());
    Popover popover(view);
    save(popover, "popover");
}

// A first start: the popover opens on the settings page.
TEST_P(ScreenshotTest, popoverOnTheSettingsPageAtFirstStart)
{
    UiCore core;
    auto *view = new MenuPopoverView(core.store(), core.deviceManager(), core.networkDeviceStore());
    // Needed before the popover is shown: with no way to make a settings page, the main page would
    // stand in for it.
    hostSettingsPage(*view, {core.store(), core.networkDeviceStore(), core.deviceManager(), core.preferences(),
                             core.loginItem(), core.clock, [] {}});
    Popover popover(view);
    // The settings page opens its "Devices" section with a short slide.
    save(popover, "popover-first-start", 300);
}

// Every symbol at 48 points with its name, and the application icon.
TEST_P(ScreenshotTest, symbolSheet)
{
    // Lists the symbols from the embedded resources, so an added one appears on the sheet by
    // itself.
    const QStringList names = QDir(QStringLiteral(":/pellow/symbols")).entryList();
    constexpr int kCell = 150;
    constexpr int kColumns = 4;
    // Rows are rounded up, with one extra cell for the application icon: 8 symbols need 9 cells,
    // (8 + 1 + 3) / 4 = 3 rows, 270 pixels high.
    QPixmap sheet(kColumns * kCell, int((names.size() + 1 + kColumns - 1) / kColumns) * 90);
    sheet.fill(QApplication::palette().color(QPalette::Window));
    QPainter painter(&sheet);
    painter.setPen(QApplication::palette().color(QPalette::WindowText));
    // Runs one past the last name on purpose: that turn draws the application icon and must not
    // index names.
    for (qsizetype i = 0; i <= names.size(); ++i) {
        const QRect cell(int(i % kColumns) * kCell, int(i / kColumns) * 90, kCell, 90);
        // The art ends 56 pixels below the cell's top, and the text starts at 60, so they do not
        // overlap.
        const QRect art(cell.center().x() - 24, cell.top() + 8, 48, 48);
        if (i == names.size()) {
            appIcon().paint(&painter, art);
            painter.drawText(cell.adjusted(0, 60, 0, 0), Qt::AlignHCenter, QStringLiteral("pellow (app)"));
            continue;
        }
        const QString name = QString(names[i]).remove(QStringLiteral(".svg"));
        symbols::icon(name).paint(&painter, art);
        painter.drawText(cell.adjusted(2, 60, -2, 0), Qt::AlignHCenter | Qt::TextWordWrap, name);
    }
    // The painter must let go of the sheet before it is saved.
    painter.end();
    EXPECT_TRUE(sheet.save(file("symbols")));
}

INSTANTIATE_TEST_SUITE_P(Palettes, ScreenshotTest, testing::Values(false, true),
                         [](const testing::TestParamInfo<bool> &info) { return info.param ? "dark" : "light"; });

} // namespace
