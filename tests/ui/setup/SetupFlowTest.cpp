/*
 * Drives the settings page as a user would, with clicks and keys on its controls, and checks the
 * outcome in the widgets, the model, the stores and the preferences. A test first puts saved
 * devices into the preferences and paired devices into the worker, then calls start(), which
 * already begins a scan. finishScans() has to come before the device rows are read, and
 * discoverPeer() before a peer is taken from the discoverable list. Some steps bypass the page and
 * change a store or a preference directly, to set up a saved state or to show that the page
 * follows.
 */
#include "SetupFixture.h"

#include "peer/NetworkDeviceJson.h"
#include "ui/setup/DeviceRow.h"
#include "ui/setup/DevicesSection.h"
#include "ui/setup/PreferencesSection.h"
#include "ui/setup/SetupModel.h"
#include "ui/widgets/BackButton.h"
#include "ui/widgets/CollapsibleSection.h"
#include "ui/widgets/ConfirmationOverlay.h"
#include "ui/widgets/PopUpMenu.h"
#include "ui/widgets/SectionHeader.h"
#include "ui/widgets/TextButton.h"
#include "ui/widgets/TintLabel.h"
#include "ui/widgets/ToggleSwitch.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>

using namespace pellow;
using namespace pellow::ui;
using namespace pellow::test;

namespace {

// Of the three devices the trackpad alone is connected, so it has to lead the list although "Magic
// Keyboard" sorts before it by name.
const BluetoothPeripheral kKeyboard{QStringLiteral("AA:01"), QStringLiteral("Magic Keyboard"), false};
const BluetoothPeripheral kTrackpad{QStringLiteral("AA:02"), QStringLiteral("Magic Trackpad"), true};
const BluetoothPeripheral kMouse{QStringLiteral("AA:03"), QStringLiteral("Mouse 10"), false};

QStringList rowNames(const DevicesSection &section)
{
    QStringList names;
    for (const DeviceRow *row : section.rows())
        names.append(row->accessibleName());
    return names;
}

// Given the visible buttons, a null result also proves that no button with this text is shown,
// which the tests use after a peer is added.
TextButton *button(const QList<TextButton *> &buttons, const QString &text)
{
    for (TextButton *b : buttons)
        if (b->text() == text)
            return b;
    return nullptr;
}

// The ids of the peer list as stored.
QStringList storedPeerIds(const Preferences &prefs)
{
    // The decoder returns a variant. When it holds something other than a list, the result is
    // empty, the same as for a stored list without peers.
    QStringList ids;
    const auto decoded = decodeNetworkDevices(prefs.dataValue(PreferenceKeys::networkDevices).value_or(QByteArray()));
    if (const auto *devices = std::get_if<QList<NetworkDevice>>(&decoded))
        for (const NetworkDevice &device : *devices)
            ids.append(device.id);
    return ids;
}

} // namespace

TEST_F(SetupTest, firstRunSelectAddPeerSaveLeavesThePageWithTheSetupWritten)
{
    // The worker's order is neither by connection nor by name, so the row order checked below has
    // to come from sorting.
    worker.paired = {kMouse, kKeyboard, kTrackpad};
    // The worker is held before start(), because start() begins the scan and also runs pending
    // events. Otherwise the result could arrive before the scanning text is checked.
    worker.hold();
    start();

    // A first run: no way back, "Devices" open, the scan under way off the main thread.
    EXPECT_FALSE(view->backButton()->isVisibleTo(view.get()));
    EXPECT_TRUE(view->devices()->isOpen());
    EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Scanning paired devices...")));
    worker.release();
    ASSERT_TRUE(finishScans());
    EXPECT_FALSE(visibleTexts().contains(QStringLiteral("Scanning paired devices...")));
    // Connected first, then by name.
    EXPECT_EQ(
        rowNames(*view->devicesContent()),
        (QStringList{QStringLiteral("Magic Trackpad"), QStringLiteral("Magic Keyboard"), QStringLiteral("Mouse 10")}));
    // Save needs a selected device and a peer. The label names one missing part at a time, the
    // device first and the peer once a device is selected.
    EXPECT_FALSE(view->saveButton()->isEnabled());
    EXPECT_EQ(view->validationLabel()->text(), QStringLiteral("Select at least one device to finish setup."));
    EXPECT_EQ(view->devices()->header()->subtitle(), QStringLiteral("No devices selected"));

    // One device by pointer, one by keyboard; the list does not move.
    const QList<DeviceRow *> rows = view->devicesContent()->rows();
    click(rows.at(2));
    press(rows.at(1), Qt::Key_Space);
    EXPECT_EQ(rowNames(*view->devicesContent()).last(), QStringLiteral("Mouse 10"));
    EXPECT_EQ(view->devices()->header()->subtitle(), QStringLiteral("2 devices selected"));
    EXPECT_TRUE(rows.at(2)->isChecked());
    EXPECT_FALSE(view->saveButton()->isEnabled());
    EXPECT_EQ(view->validationLabel()->text(), QStringLiteral("Add your peer Mac to finish setup."));

    // Opening "Peer Mac" closes "Devices"; the peer is found and added.
    press(view->peer()->header(), Qt::Key_Return);
    EXPECT_TRUE(view->peer()->isOpen());
    EXPECT_FALSE(view->devices()->isOpen());
    EXPECT_EQ(view->peer()->header()->subtitle(), QStringLiteral("Searching"));
    EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Searching for peer...")));
    discoverPeer(kPeerId, QStringLiteral("Studio B"));
    EXPECT_EQ(view->peer()->header()->subtitle(), QStringLiteral("1 Mac found"));
    // The page shows the first six characters of the peer's id: "3F9A0C11222233334444555566667777"
    // becomes "ID 3F9A0C".
    EXPECT_TRUE(visibleTexts().contains(QStringLiteral("ID 3F9A0C")));
    press(button(visible<TextButton>(), QStringLiteral("Add")), Qt::Key_Enter);
    // An assertion that stops the test, since the next line dereferences the optional.
    ASSERT_TRUE(network->activePeer().has_value());
    EXPECT_EQ(network->activePeer()->id, kPeerId);
    EXPECT_EQ(view->peer()->header()->subtitle(), QStringLiteral("Studio B, reachable, ID 3F9A0C"));
    EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Reachable, ID 3F9A0C")));
    // The peer has moved from the found ones to the saved one: its button now removes, and nothing
    // is left to add.
    EXPECT_NE(button(visible<TextButton>(), QStringLiteral("Remove")), nullptr);
    EXPECT_EQ(button(visible<TextButton>(), QStringLiteral("Add")), nullptr);

    ASSERT_TRUE(view->saveButton()->isEnabled());
    EXPECT_FALSE(view->validationLabel()->isVisibleTo(view.get()));
    // The spy stays for the rest of the test. Save and the back control both emit finished, so the
    // count goes from 1 to 2.
    QSignalSpy left(view.get(), &SetupView::finished);
    click(view->saveButton());
    EXPECT_EQ(left.count(), 1);
    // The mouse was selected before the keyboard, yet AA:01 is stored before AA:03, so the stored
    // order is not the order of the clicks.
    EXPECT_EQ(prefs.stringListValue(PreferenceKeys::managedDeviceAddresses),
              (QStringList{QStringLiteral("AA:01"), QStringLiteral("AA:03")}));
    EXPECT_EQ(prefs.mapValue(PreferenceKeys::deviceNames),
              (QVariantMap{{QStringLiteral("AA:01"), QStringLiteral("Magic Keyboard")},
                           {QStringLiteral("AA:03"), QStringLiteral("Mouse 10")}}));
    // The running store holds the new devices right after Save, without being created again. The
    // trackpad was paired but not selected, so it is not among them.
    EXPECT_EQ(store->peripherals(),
              (QList<BluetoothPeripheral>{{"AA:01", "Magic Keyboard", false}, {"AA:03", "Mouse 10", false}}));
    EXPECT_NE(manager->ownershipState(), DeviceOwnershipState::unknown);
    EXPECT_EQ(storedPeerIds(prefs), QStringList{kPeerId});
    // From now on the page has a way back.
    EXPECT_TRUE(view->backButton()->isVisibleTo(view.get()));
    click(view->backButton());
    EXPECT_EQ(left.count(), 2);
}

TEST_F(SetupTest, removingThePeerAsksFirstAndLeavesTheDevicesAlone)
{
    // A saved setup is put together in steps: the device goes into the preferences before start(),
    // and the peer is set on the network store once its service is resolved.
    manage({kKeyboard});
    worker.paired = {kKeyboard};
    start();
    discoverPeer(kPeerId, QStringLiteral("Studio B"));
    network->setPeer(network->discoverablePeers().first());
    ASSERT_TRUE(finishScans());
    // With a managed device in the preferences the page starts with its sections closed, unlike a
    // first run, where "Devices" is open.
    EXPECT_FALSE(model().expandedSection().has_value());
    EXPECT_TRUE(view->backButton()->isVisibleTo(view.get()));
    click(view->peer()->header());

    // The page has one overlay that is used for each question, so this reference stays good for
    // the second round below.
    ConfirmationOverlay &question = *view->confirmation();
    click(button(visible<TextButton>(), QStringLiteral("Remove")));
    ASSERT_TRUE(question.isAsking());
    EXPECT_EQ(question.title(), QStringLiteral("Remove Peer Mac?"));
    EXPECT_EQ(question.message(), QStringLiteral("You will need to add a peer Mac before saving this setup."));
    EXPECT_EQ(question.cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(question.actionButton()->text(), QStringLiteral("Remove"));
    // isEnabledTo() leaves the page's own state out. False means that the button, or a parent of
    // it below the page, is disabled while the question is open.
    EXPECT_FALSE(view->saveButton()->isEnabledTo(view.get()));
    // Escape is "Cancel": nothing changes.
    press(question.cancelButton(), Qt::Key_Escape);
    EXPECT_FALSE(question.isAsking());
    EXPECT_TRUE(network->activePeer().has_value());
    EXPECT_TRUE(view->saveButton()->isEnabledTo(view.get()));

    // The second round starts from the same button, which shows that a cancelled question can be
    // asked again.
    click(button(visible<TextButton>(), QStringLiteral("Remove")));
    click(question.actionButton());
    EXPECT_FALSE(question.isAsking());
    EXPECT_FALSE(network->activePeer().has_value());
    EXPECT_TRUE(storedPeerIds(prefs).isEmpty());
    // The section stays open after the removal and goes back to searching: the peer resolved
    // earlier is not offered again at once.
    EXPECT_EQ(model().expandedSection(), SetupModel::Section::peer);
    EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Searching for peer...")));
    // The device selection survives in the preferences and in the store. Save is disabled just
    // because the peer is missing now.
    EXPECT_EQ(prefs.stringListValue(PreferenceKeys::managedDeviceAddresses), QStringList{QStringLiteral("AA:01")});
    EXPECT_EQ(store->peripherals().size(), 1);
    EXPECT_FALSE(view->saveButton()->isEnabled());
    EXPECT_EQ(view->validationLabel()->text(), QStringLiteral("Add your peer Mac to finish setup."));
}

TEST_F(SetupTest, uninstallAsksAndOnlyThenSignals)
{
    start();
    // The spy is in place before the first question, so a signal sent by opening or cancelling it
    // would be counted.
    QSignalSpy confirmed(view.get(), &SetupView::uninstallConfirmed);
    ConfirmationOverlay &question = *view->confirmation();
    click(view->uninstallButton());
    EXPECT_EQ(question.title(), QStringLiteral("Uninstall Pellow?"));
    EXPECT_EQ(question.message(),
              QStringLiteral("This removes the app, launch at login, saved devices, peer settings, and permissions."));
    click(question.cancelButton());
    EXPECT_EQ(confirmed.count(), 0);
    // Asked a second time and confirmed by key. A count of exactly 1 shows that the cancelled
    // question added nothing.
    click(view->uninstallButton());
    EXPECT_EQ(question.actionButton()->text(), QStringLiteral("Uninstall"));
    press(question.actionButton(), Qt::Key_Space);
    EXPECT_EQ(confirmed.count(), 1);
    EXPECT_FALSE(question.isAsking());
}

TEST_F(SetupTest, launchAtLoginFailureIsLoggedAndTheSwitchReturns)
{
    // The autostart folder cannot be made: a file stands where it would be.
    QFile blocker(dir.filePath(QStringLiteral("autostart")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    start();
    click(view->preferences()->header());
    ToggleSwitch *launch = view->preferencesContent()->launchAtLogin();
    ASSERT_TRUE(launch->isVisibleTo(view.get()));
    EXPECT_FALSE(launch->isChecked());

    click(launch);
    // The click tried to turn the switch on. After the failure the switch and the model both read
    // off again, so the page shows what is really registered.
    EXPECT_FALSE(launch->isChecked());
    EXPECT_FALSE(model().isLaunchAtLogin());
    EXPECT_EQ(logs.messages(QStringLiteral("Settings"), log::Level::Error),
              QStringList{QStringLiteral("Launch at login error: Could not create the folder of ") + autostartPath});
    // The flag that the default was configured is written after a success, not after a failed try.
    // The next click checks the other half.
    EXPECT_FALSE(prefs.contains(PreferenceKeys::didConfigureLaunchAtLoginDefault));

    // Once the folder can be made, the same switch registers and unregisters.
    ASSERT_TRUE(QFile::remove(dir.filePath(QStringLiteral("autostart"))));
    click(launch);
    // The switch is compared with the real file, so a switch that merely looks right does not
    // pass.
    EXPECT_TRUE(launch->isChecked());
    EXPECT_TRUE(QFile::exists(autostartPath));
    EXPECT_TRUE(prefs.boolValue(PreferenceKeys::didConfigureLaunchAtLoginDefault));
    press(launch, Qt::Key_Space);
    EXPECT_FALSE(launch->isChecked());
    EXPECT_FALSE(QFile::exists(autostartPath));
}

TEST_F(SetupTest, preferenceRowsStoreTheirValuesAndFollowTheStore)
{
    start();
    click(view->preferences()->header());
    PreferencesSection &rows = *view->preferencesContent();
    // The test sets no preference before this check, so "Auto-switch on" and "When locked" below
    // come from the registered defaults.
    EXPECT_EQ(view->preferences()->header()->subtitle(), QStringLiteral("Auto-switch on"));

    // The timing menu: the five choices in order, each storing its value.
    PopUpMenu &hours = *rows.autoReleaseHours();
    QStringList choices;
    for (int i = 0; i < hours.count(); ++i)
        choices.append(hours.itemText(i));
    EXPECT_EQ(choices, (QStringList{"1 min", "5 min", "1 hour", "8 hours", "When locked"}));
    EXPECT_EQ(hours.currentText(), QStringLiteral("When locked"));
    // The values are hours: 1 min is stored as 1/60 and 5 min as 5/60. "When locked" is no length
    // of time and is stored as -1.
    const std::pair<int, double> stored[] = {{0, 1.0 / 60}, {1, 5.0 / 60}, {2, 1.0}, {3, 8.0}, {4, -1.0}};
    for (const auto &[index, value] : stored) {
        // Moving the index stands for the pick in the menu, and the signal for the user's choice,
        // so the test sends activated itself.
        hours.setCurrentIndex(index);
        Q_EMIT hours.activated(index);
        EXPECT_DOUBLE_EQ(prefs.doubleValue(PreferenceKeys::autoReleaseHours), value) << index;
    }
    prefs.setValue(PreferenceKeys::autoReleaseHours, 3.0);
    EXPECT_EQ(hours.currentIndex(), -1); // no choice matches

    // The timing menu belongs to this switch and is hidden while auto-release is off.
    click(rows.autoRelease());
    EXPECT_FALSE(prefs.boolValue(PreferenceKeys::autoRelease));
    EXPECT_FALSE(hours.isVisibleTo(view.get()));
    // This row is called autoSwitch, but its value is stored under the autoConnect key.
    click(rows.autoSwitch());
    EXPECT_FALSE(prefs.boolValue(PreferenceKeys::autoConnect));
    EXPECT_EQ(view->preferences()->header()->subtitle(), QStringLiteral("Auto-switch off"));
    press(rows.globalHotkey(), Qt::Key_Return);
    EXPECT_FALSE(prefs.boolValue(PreferenceKeys::globalHotkeyEnabled));
    // A change made elsewhere shows at once.
    prefs.setValue(PreferenceKeys::autoConnect, true);
    EXPECT_TRUE(rows.autoSwitch()->isChecked());

    // The connection: the transport changes at once, before any Save.
    PopUpMenu &connection = *rows.connection();
    EXPECT_EQ(connection.currentText(), QStringLiteral("Bonjour"));
    discoverPeer(kPeerId, QStringLiteral("Studio B"));
    // One device has to be listed here, or the empty list after the change of transport would
    // prove nothing.
    ASSERT_EQ(network->discoveredNetworkDevices().size(), 1);
    // Index 1 stores "bluetooth" and index 0 "bonjour". The scripted discovery stops browsing with
    // the first change and browses again with the second.
    connection.setCurrentIndex(1);
    Q_EMIT connection.activated(1);
    EXPECT_EQ(prefs.stringValue(PreferenceKeys::transportMode), QStringLiteral("bluetooth"));
    EXPECT_TRUE(network->discoveredNetworkDevices().isEmpty()); // the transports were swapped
    EXPECT_FALSE(discovery.isBrowsing);
    connection.setCurrentIndex(0);
    Q_EMIT connection.activated(0);
    EXPECT_EQ(prefs.stringValue(PreferenceKeys::transportMode), QStringLiteral("bonjour"));
    EXPECT_TRUE(discovery.isBrowsing);
}

TEST_F(SetupTest, sectionHeadersOpenOneSectionAtATimeAndDevicesScansAgain)
{
    // A managed device keeps the sections closed at the start, so the clicks below open them from
    // a known state.
    manage({kKeyboard});
    start();
    ASSERT_TRUE(finishScans());
    // The worker's calls count the scans. Starting the page makes one, although no section is
    // open.
    EXPECT_EQ(worker.calls().size(), 1u);
    click(view->preferences()->header());
    EXPECT_EQ(model().expandedSection(), SetupModel::Section::preferences);
    // Opening "Devices" closes "Preferences" and scans again, which makes two calls. Opening
    // "Preferences" before it made none, as the total shows.
    click(view->devices()->header());
    EXPECT_EQ(model().expandedSection(), SetupModel::Section::devices);
    EXPECT_FALSE(view->preferences()->isOpen());
    ASSERT_TRUE(finishScans());
    EXPECT_EQ(worker.calls().size(), 2u);
    // A second click on the same header closes the section and leaves none open. Closing does not
    // scan, so the count stays at two.
    click(view->devices()->header());
    EXPECT_FALSE(model().expandedSection().has_value());
    EXPECT_FALSE(view->devices()->isOpen());
    EXPECT_EQ(worker.calls().size(), 2u);
}

TEST_F(SetupTest, scansMergeWithTheStoreAndAFailedScanKeepsTheList)
{
    manage({{kKeyboard.id, kKeyboard.name, false}});
    // The worker reports the managed keyboard under another name and as not connected, so the test
    // can tell which source wins in the merge.
    worker.paired = {{kKeyboard.id, QStringLiteral("Unknown Device"), false}, kTrackpad};
    start();
    // The connection is known to the store alone. The scan started by opening "Devices" has to
    // pick it up from there.
    store->markConnected(kKeyboard.id);
    ASSERT_TRUE(finishScans());
    click(view->devices()->header());
    ASSERT_TRUE(finishScans());
    // The selection (the managed device) first, under the store's name and connected.
    EXPECT_EQ(model().pairedDevices(), (QList<BluetoothPeripheral>{{kKeyboard.id, kKeyboard.name, true}, kTrackpad}));

    // A scan that fails (empty list) while the store still has its device: the store's part stays.
    worker.setPaired({});
    // The first click closes the section and the second opens it, and opening is what starts the
    // new scan.
    click(view->devices()->header());
    click(view->devices()->header());
    ASSERT_TRUE(finishScans());
    // The trackpad was known from the scan alone and is gone. The keyboard stays, with the name
    // and connection held by the store.
    EXPECT_EQ(model().pairedDevices(), (QList<BluetoothPeripheral>{{kKeyboard.id, kKeyboard.name, true}}));
}

TEST_F(SetupTest, fiveDevicesScrollInA160PixelListAndFourDoNot)
{
    // The two counts lie on either side of the limit. With rows at least 34 high, four need 136
    // pixels or more and five at least 170, which is over 160.
    for (const int count : {4, 5}) {
        SCOPED_TRACE(count);
        QList<BluetoothPeripheral> paired;
        for (int i = 1; i <= count; ++i)
            paired.append({QStringLiteral("AA:%1").arg(i), QStringLiteral("Mouse %1").arg(i), false});
        worker.setPaired(paired);
        // The page refers to the stores that start() replaces, so it is dropped before the next
        // round.
        view.reset();
        start();
        ASSERT_TRUE(finishScans());
        DevicesSection &devices = *view->devicesContent();
        EXPECT_EQ(devices.rows().size(), count);
        EXPECT_EQ(devices.isScrolling(), count >= 5);
        if (devices.isScrolling()) {
            // The height is read two parents above a row, past the widget that holds the rows,
            // since that widget is as tall as its content.
            EXPECT_EQ(devices.rows().first()->parentWidget()->parentWidget()->height(), 160);
        }
        for (const DeviceRow *row : devices.rows())
            EXPECT_GE(row->height(), 34);
    }
}

TEST_F(SetupTest, tabGoesThroughEveryControlInPageOrderAndIconButtonsHaveNames)
{
    manage({kKeyboard});
    worker.paired = {kKeyboard, kTrackpad};
    start();
    ASSERT_TRUE(finishScans());
    discoverPeer(kPeerId, QStringLiteral("Studio B"));
    // Qt reports a focus widget just for the active window. Without this line tabRound() would end
    // before its first step.
    QApplication::setActiveWindow(view.get());
    // One round of Tab from the back control.
    const auto tabRound = [this] {
        QList<QWidget *> round;
        view->backButton()->setFocus(Qt::TabFocusReason);
        while (QWidget *focused = QApplication::focusWidget()) {
            if (!round.isEmpty() && focused == round.first())
                break;
            round.append(focused);
            if (round.size() > 40)
                break;
            QTest::keyClick(focused, Qt::Key_Tab);
        }
        return round;
    };
    const PreferencesSection &rows = *view->preferencesContent();
    const QList<DeviceRow *> devices = view->devicesContent()->rows();
    TextButton *uninstall = view->uninstallButton();

    click(view->devices()->header());
    // Rows made by a later scan or discovery still come where they stand.
    EXPECT_EQ(tabRound(), (QList<QWidget *>{view->backButton(), view->devices()->header(), devices.at(0), devices.at(1),
                                            view->peer()->header(), view->preferences()->header(), uninstall}));

    click(view->peer()->header());
    TextButton *add = button(visible<TextButton>(), QStringLiteral("Add"));
    EXPECT_EQ(tabRound(), (QList<QWidget *>{view->backButton(), view->devices()->header(), view->peer()->header(), add,
                                            view->preferences()->header(), uninstall}));
    // Adding the peer completes the setup. Save is enabled now and joins the round between the
    // "Preferences" header and the uninstall button.
    click(add);
    TextButton *remove = button(visible<TextButton>(), QStringLiteral("Remove"));
    EXPECT_EQ(tabRound(), (QList<QWidget *>{view->backButton(), view->devices()->header(), view->peer()->header(),
                                            remove, view->preferences()->header(), view->saveButton(), uninstall}));

    // "Preferences" opens and the peer section closes, so "Remove" leaves the round and the six
    // preference controls come in after their header.
    click(view->preferences()->header());
    EXPECT_EQ(tabRound(), (QList<QWidget *>{view->backButton(), view->devices()->header(), view->peer()->header(),
                                            view->preferences()->header(), rows.launchAtLogin(), rows.autoRelease(),
                                            rows.autoReleaseHours(), rows.autoSwitch(), rows.globalHotkey(),
                                            rows.connection(), view->saveButton(), uninstall}));
    EXPECT_EQ(view->backButton()->accessibleName(), QStringLiteral("Back"));
}

TEST_F(SetupTest, theSavedPeerTurnsToWaitingWhenItsLastAnswerGetsOld)
{
    start();
    discoverPeer(kPeerId, QStringLiteral("Studio B"));
    network->setPeer(network->discoverablePeers().first());
    click(view->peer()->header());
    EXPECT_EQ(view->peer()->header()->subtitle(), QStringLiteral("Studio B, reachable, ID 3F9A0C"));
    // No answer comes: the health checks fail on their own (nobody listens there).
    clock.advance(Clock::Seconds(44.9));
    EXPECT_EQ(view->peer()->header()->subtitle(), QStringLiteral("Studio B, reachable, ID 3F9A0C"));
    clock.advance(Clock::Seconds(0.2));
    // Nobody touches the page between the checks. The refit just lets the changed label settle
    // before the visible texts are read.
    fitToWidth();
    EXPECT_EQ(view->peer()->header()->subtitle(), QStringLiteral("Studio B, waiting, ID 3F9A0C"));
    EXPECT_TRUE(visibleTexts().contains(QStringLiteral("Waiting, ID 3F9A0C")));
}
