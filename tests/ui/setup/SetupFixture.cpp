/*
 * Builds one settings page for a test over real stores and a real device manager, with scripted or
 * recording doubles at the edges and a virtual clock. The constructor fills the preferences,
 * start() builds the objects over them, and the other helpers then act on the page or feed the
 * doubles. Scans, discoveries, clicks and keys end in fitToWidth(), so a test reads the page after
 * its pending events and layout are done.
 */
#include "SetupFixture.h"

#include "peer/tcp/BonjourTransport.h"
#include "ui/setup/SetupModel.h"
#include "ui/style/Metrics.h"
#include "ui/widgets/ElidedLabel.h"

#include <QApplication>
#include <QLabel>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTest>

namespace pellow::test {

namespace {

// Sections open at once: the tests look at where a slide ends, not at its frames.
class NoAnimationStyle : public QProxyStyle {
public:
    NoAnimationStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *data) const override
    {
        if (hint == SH_Widget_Animation_Duration)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, data);
    }
};

} // namespace

SetupTest::SetupTest()
    : prefs(dir.filePath(QStringLiteral("prefs.json"))),
      autostartPath(dir.filePath(QStringLiteral("autostart/pellow.desktop")))
{
    // The style belongs to the application and outlives one test, so a later fixture in the same
    // process finds it in place and keeps it.
    if (!dynamic_cast<NoAnimationStyle *>(QApplication::style()))
        QApplication::setStyle(new NoAnimationStyle);
    // The palette is application-wide too, and a screenshot test that stops at a failed assertion
    // leaves its own behind.
    QApplication::setPalette(QApplication::style()->standardPalette());
    registerDefaults(prefs);
    prefs.setValue(PreferenceKeys::transportMode, QStringLiteral("bonjour"));
    prefs.setValue(PreferenceKeys::peerIdentityID, QStringLiteral("AAAAAA11222233334444555566667777"));
}

SetupTest::~SetupTest()
{
    // The page goes while the stores it refers to still exist, and the deletions it posted are
    // carried out before the other members are destroyed.
    view.reset();
    // Rows dropped by the page are deleted from the event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void SetupTest::start()
{
    // Each object takes references to earlier ones, so the order is fixed. The manager needs the
    // network store in its constructor, which is why the store gets its request handler by a
    // setter afterwards.
    autostart = std::make_unique<XdgAutostart>(autostartPath, QStringLiteral("/usr/bin/pellow"));
    store = std::make_unique<BluetoothPeripheralStore>(prefs, worker, clock);
    network = std::make_unique<NetworkDeviceStore>(prefs, clock, names,
                                                   PeerTransports{{}, bonjourTransportFactory(&discovery)});
    manager = std::make_unique<DeviceManager>(prefs, *store, *network, notifier, waker, events, clock);
    network->setRequestHandler(manager.get());
    view = std::make_unique<SetupView>(*store, *network, *manager, prefs, *autostart, clock);
    view->show();
    fitToWidth();
}

bool SetupTest::finishScans()
{
    const bool done = clock.runUntil([this] { return !model().isLoading(); });
    fitToWidth();
    return done;
}

void SetupTest::discoverPeer(const QString &id, const QString &name, const QString &host)
{
    // The id kPeerId gives the service name "Pellow-3F9A0C". No "pk" entry is sent, so a peer
    // found this way brings no key.
    const QString service = QStringLiteral("Pellow-") + id.left(6);
    Q_EMIT discovery.serviceResolved(
        {service, QMap<QString, QByteArray>{{"id", id.toUtf8()}, {"name", name.toUtf8()}}, {host}, 4242});
    fitToWidth();
}

void SetupTest::manage(const QList<BluetoothPeripheral> &devices)
{
    QStringList addresses;
    QVariantMap names;
    for (const BluetoothPeripheral &device : devices) {
        addresses.append(device.id);
        names.insert(device.id, device.name);
    }
    prefs.setValue(PreferenceKeys::managedDeviceAddresses, addresses);
    prefs.setValue(PreferenceKeys::deviceNames, names);
}

void SetupTest::fitToWidth()
{
    // There is no page before start() or after a test has reset it.
    if (!view)
        return;
    // New rows show and dropped ones go from the event loop, as in the popover.
    QCoreApplication::processEvents();
    // Without a running event loop, processEvents() leaves deferred deletions waiting, so they are
    // sent by hand before the height is measured.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const int height =
        view->hasHeightForWidth() ? view->heightForWidth(metrics::kPageWidth) : view->sizeHint().height();
    view->resize(metrics::kPageWidth, height);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
}

void SetupTest::click(QWidget *widget)
{
    // The assertion leaves just this helper: a button that was not found fails the test, but the
    // test's next lines still run.
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
    fitToWidth();
}

void SetupTest::press(QWidget *widget, Qt::Key key)
{
    ASSERT_NE(widget, nullptr);
    QTest::keyClick(widget, key);
    fitToWidth();
}

QStringList SetupTest::visibleTexts() const
{
    QStringList texts;
    for (const QLabel *label : visible<QLabel>())
        texts.append(label->text());
    for (const ElidedLabel *label : visible<ElidedLabel>())
        texts.append(label->text());
    return texts;
}

} // namespace pellow::test
