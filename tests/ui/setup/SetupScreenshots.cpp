/*
 * Brings the page into one state after another and saves a picture of each in a light and a dark
 * look. The tests mostly call the model and the stores directly instead of clicking, since the
 * state counts here and not the way to it. snap() does the drawing and also checks the width of
 * the picture and the contrast of its texts, so a state can fail without anybody looking at the
 * pictures. The number at the start of a state's name keeps the files in page order.
 */
#include "SetupFixture.h"

#include "ui/DarkPalette.h"
#include "ui/TextContrast.h"
#include "ui/setup/PeerSection.h"
#include "ui/setup/SetupModel.h"
#include "ui/style/Metrics.h"
#include "ui/widgets/CollapsibleSection.h"
#include "ui/widgets/ConfirmationOverlay.h"
#include "ui/widgets/ElidedLabel.h"
#include "ui/widgets/SectionHeader.h"
#include "ui/widgets/TextButton.h"

#include <QApplication>
#include <QDir>
#include <QFontInfo>
#include <QImage>
#include <QStyle>

using namespace pellow;
using namespace pellow::ui;
using namespace pellow::test;

namespace {

// The name becomes the end of the file name: the state "06-peer-saved" gives
// 06-peer-saved-light.png and 06-peer-saved-dark.png.
struct Look {
    const char *name;
    QPalette palette;
};

// Each state of the page, drawn in both looks; the pictures go to the build folder.
class SetupScreenshots : public SetupTest {
protected:
    void snap(const QString &state)
    {
        for (const Look &look :
             {Look{"light", QApplication::style()->standardPalette()}, Look{"dark", darkPalette()}}) {
            QApplication::setPalette(look.palette);
            // The new palette may change the page, so pending events and layout are finished
            // before the picture is taken.
            fitToWidth();
            const QImage image = view->grab().toImage();
            const QString path =
                QStringLiteral(PELLOW_SCREENSHOT_DIR "/%1-%2.png").arg(state, QLatin1String(look.name));
            ASSERT_TRUE(QDir().mkpath(QStringLiteral(PELLOW_SCREENSHOT_DIR)));
            ASSERT_TRUE(image.save(path)) << path.toStdString();
            // The picture is measured in device pixels, so the page width is scaled: at a ratio of
            // 2 it is twice as wide.
            EXPECT_EQ(image.width(), metrics::kPageWidth * image.devicePixelRatio());
            EXPECT_EQ(lowContrastTexts(*view, image), QStringList()) << path.toStdString();
        }
        // The palette is application-wide, so the steps after a snap go on in the light look.
        QApplication::setPalette(QApplication::style()->standardPalette());
    }
};

QList<BluetoothPeripheral> devices(int count)
{
    // Eight names are given, so count must not be greater than 8.
    const char *names[] = {"Magic Keyboard", "Magic Trackpad", "Magic Mouse", "MX Master 3",
                           "Mouse 2",        "Mouse 10",       "Headphones",  "Game Controller"};
    QList<BluetoothPeripheral> list;
    // Adding 10 keeps the last part of the address at two digits, from 10 to 17. Index 1, the
    // "Magic Trackpad", is the connected device.
    for (int i = 0; i < count; ++i)
        list.append({QStringLiteral("AA:BB:CC:00:00:%1").arg(i + 10), QString::fromLatin1(names[i]), i == 1});
    return list;
}

} // namespace

TEST_F(SetupScreenshots, firstRun)
{
    ASSERT_FALSE(QFontInfo(QApplication::font()).family().isEmpty());
    // Holding the worker keeps the page in its scanning state for the first picture. No paired
    // devices are set, so the released scan ends with an empty list.
    worker.hold();
    start();
    snap(QStringLiteral("01-first-run-scanning"));
    worker.release();
    ASSERT_TRUE(finishScans());
    snap(QStringLiteral("02-first-run-nothing-paired"));
}

TEST_F(SetupScreenshots, devicesAndPeer)
{
    worker.paired = devices(3);
    start();
    ASSERT_TRUE(finishScans());
    model().toggleSelection(worker.paired.at(0).id);
    snap(QStringLiteral("03-devices-listed-peer-missing"));
    model().toggleSection(SetupModel::Section::peer);
    snap(QStringLiteral("04-peer-searching"));
    discoverPeer(kPeerId, QStringLiteral("Studio B"));
    // A second peer with a long name shows how the row copes with text that may not fit.
    discoverPeer(QStringLiteral("BBBBBB11222233334444555566667777"),
                 QStringLiteral("Living Room iMac with a long name"));
    snap(QStringLiteral("05-peer-discovered"));
    model().addPeer(network->discoverablePeers().first());
    snap(QStringLiteral("06-peer-saved"));
    // Sending the section's signal opens the question just as its button would, and nothing is
    // removed before the answer.
    Q_EMIT view->peerContent()->removeRequested();
    snap(QStringLiteral("07-remove-peer-confirmation"));
}

TEST_F(SetupScreenshots, manyDevicesScroll)
{
    worker.paired = devices(8);
    start();
    ASSERT_TRUE(finishScans());
    // The indexes count in the page's order, not in that of devices(). Selecting does not move the
    // rows, so the second index still means the same list.
    model().toggleSelection(model().pairedDevices().at(1).id);
    model().toggleSelection(model().pairedDevices().at(3).id);
    snap(QStringLiteral("08-devices-scrolling"));
}

TEST_F(SetupScreenshots, settingsOfASavedSetup)
{
    manage(devices(2));
    worker.paired = devices(2);
    start();
    discoverPeer(kPeerId, QStringLiteral("Studio B"));
    network->setPeer(network->discoverablePeers().first());
    ASSERT_TRUE(finishScans());
    snap(QStringLiteral("09-settings-closed"));
    model().toggleSection(SetupModel::Section::preferences);
    snap(QStringLiteral("10-preferences"));
    // The preference is changed behind the page's back. The page follows it, and the timing menu
    // disappears from the picture.
    prefs.setValue(PreferenceKeys::autoRelease, false);
    snap(QStringLiteral("11-preferences-auto-release-off"));
    view->uninstallButton()->click();
    snap(QStringLiteral("12-uninstall-confirmation"));
}

// A keyed peer shows the pairing code to compare on both computers.
TEST_F(SetupScreenshots, keyedPeer)
{
    manage(devices(2));
    worker.paired = devices(2);
    start();
    ASSERT_TRUE(finishScans());
    model().toggleSection(SetupModel::Section::peer);
    // discoverPeer() sends no key, so this test sends the resolved service itself, with a 32-byte
    // key as base64 under "pk".
    const QByteArray peerKey(32, '\x42');
    Q_EMIT discovery.serviceResolved(
        {QStringLiteral("Pellow-3F9A0C"),
         QMap<QString, QByteArray>{{"id", kPeerId.toUtf8()}, {"name", "Studio B"}, {"pk", peerKey.toBase64()}},
         {QStringLiteral("127.0.0.1")},
         4242});
    model().addPeer(network->discoverablePeers().first());
    fitToWidth();
    auto *trust = view->findChild<ElidedLabel *>(QStringLiteral("peerTrust"));
    ASSERT_TRUE(trust);
    EXPECT_EQ(trust->text(), QStringLiteral("Pairing code ") + *network->comparisonCode());
    snap(QStringLiteral("13-peer-saved-keyed"));

    // The saved peer is put back without its key, and the same key is then pinned through the
    // registry. This gives the other way to a key: not from adding the peer, but from its first
    // answer.
    NetworkDevice plain = *network->activePeer();
    plain.publicKey.reset();
    plain.keyPinnedAt.reset();
    network->setNetworkDevices({plain});
    network->registry().pinKey(kPeerId, peerKey);
    fitToWidth();
    QStringList lines;
    // findChildren() also returns labels that are hidden or waiting for deletion. The refit above
    // has removed the old ones, so exactly two lines are left.
    for (const ElidedLabel *label : view->findChildren<ElidedLabel *>(QStringLiteral("peerTrust")))
        lines.append(label->text());
    EXPECT_EQ(lines, (QStringList{QStringLiteral("Pairing code ") + *network->comparisonCode(),
                                  QStringLiteral("Key pinned at its first answer")}));
    snap(QStringLiteral("14-peer-pinned-at-first-answer"));
}
