#pragma once

#include "bluetooth/FakeWorkerClient.h"
#include "peer/FakeServiceDiscovery.h"
#include "peer/PeerTestSupport.h"
#include "support/LogCapture.h"
#include "switching/RecordingDoubles.h"

#include "bluetooth/BluetoothPeripheralStore.h"
#include "core/Preferences.h"
#include "core/VirtualClock.h"
#include "peer/NetworkDeviceStore.h"
#include "platform/SystemEvents.h"
#include "platform/linux/autostart/XdgAutostart.h"
#include "switching/DeviceManager.h"
#include "ui/setup/SetupView.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace pellow::test {

using namespace pellow::ui;

// The settings page over the real long-lived objects of one computer: the
// device store with a scripted worker client, the peer link on the network
// transport with a scripted discovery, the device manager, the preferences in
// a temporary file and the autostart entry in the same folder, on a virtual
// clock. The page is shown offscreen at the popover's width.
class SetupTest : public testing::Test {
protected:
    static inline const QString kPeerId = QStringLiteral("3F9A0C11222233334444555566667777");

    SetupTest();
    ~SetupTest() override;

    // Creates the objects in the application's order, then the page.
    void start();
    // Lets every scan under way end and shows its result.
    bool finishScans();
    // A peer's service is found and resolved on the network.
    void discoverPeer(const QString &id, const QString &name, const QString &host = QStringLiteral("127.0.0.1"));
    // Stores managed devices and their names, as an earlier Save did.
    void manage(const QList<BluetoothPeripheral> &devices);

    SetupModel &model() { return view->model(); }
    // Runs the event loop's pending work, then gives the page its height for
    // its width, as the popover does.
    void fitToWidth();
    // A click or a key on a control of the page, and what follows from it.
    void click(QWidget *widget);
    void press(QWidget *widget, Qt::Key key);

    // Visible widgets of the page, by type.
    template <typename T>
    QList<T *> visible() const
    {
        QList<T *> shown;
        for (T *widget : view->findChildren<T *>())
            if (widget->isVisibleTo(view.get()))
                shown.append(widget);
        return shown;
    }
    // The visible texts of the page's labels, in no particular order.
    QStringList visibleTexts() const;

    VirtualClock clock;
    QTemporaryDir dir;
    Preferences prefs;
    QString autostartPath;
    FakeWorkerClient worker;
    FakeServiceDiscovery discovery;
    FakeComputerName names;
    RecordingNotifier notifier;
    CountingDisplayWaker waker;
    SystemEvents events;
    LogCapture logs;
    std::unique_ptr<XdgAutostart> autostart;
    std::unique_ptr<BluetoothPeripheralStore> store;
    std::unique_ptr<NetworkDeviceStore> network;
    std::unique_ptr<DeviceManager> manager;
    std::unique_ptr<SetupView> view;
};

} // namespace pellow::test
