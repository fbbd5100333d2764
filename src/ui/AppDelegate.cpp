/*
 * Joins the tray icon and its popover to the application's long-lived objects. The constructor
 * makes the icon first and then the popover; after that, signals from the device manager and the
 * store redraw the symbol, and clicks on the icon show or close the popover. makeAppDelegate()
 * adds what needs the whole application: quitting, the settings and about pages, the hotkey badge
 * and the update prompts. The delegate holds the stores and the device manager by reference, so
 * they must outlive it.
 */
#include "ui/AppDelegate.h"

#include "app/BuildInfo.h"
#include "app/PellowApplication.h"
#include "bluetooth/BluetoothPeripheralStore.h"
#include "switching/DeviceManager.h"
#include "ui/SettingsPageHost.h"
#include "ui/about/AboutPage.h"
#include "ui/about/LicenceNotices.h"
#include "ui/icons/AppIcon.h"
#include "ui/popover/MainPage.h"
#include "ui/popover/MenuPopoverView.h"
#include "ui/popover/Popover.h"
#include "ui/tray/StatusItem.h"
#include "ui/update/UpdatePrompter.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>

namespace pellow::ui {

AppDelegate::AppDelegate(BluetoothPeripheralStore &store, DeviceManager &deviceManager,
                         NetworkDeviceStore &networkDeviceStore, const QDBusConnection &sessionBus)
    : store_(store), deviceManager_(deviceManager), networkDeviceStore_(networkDeviceStore), sessionBus_(sessionBus)
{
    QApplication::setWindowIcon(appIcon());
    setupStatusItem();
    setupPopover();
}

// Defaulted here, where Popover is a complete type: the header only forward-declares it, and the
// unique_ptr needs the full type to delete it.
AppDelegate::~AppDelegate() = default;

void AppDelegate::setupStatusItem()
{
    statusItem_ = new StatusItem(sessionBus_, this);
    statusItem_->setSymbol(QStringLiteral("circle.dotted"));
    connect(statusItem_, &StatusItem::activated, this, &AppDelegate::statusItemClicked);
    // Shows the state as it is now; the two signals connected below only tell of later changes.
    updateStatusIcon();
    connect(&deviceManager_, &DeviceManager::isSwitchingChanged, this, &AppDelegate::updateStatusIcon);
    connect(&store_, &BluetoothPeripheralStore::peripheralsChanged, this, &AppDelegate::updateStatusIcon);
}

void AppDelegate::setupPopover()
{
    view_ = new MenuPopoverView(store_, deviceManager_, networkDeviceStore_);
    connect(view_, &MenuPopoverView::terminateRequested, this, &AppDelegate::terminateRequested);
    popover_ = std::make_unique<Popover>(view_);
}

void AppDelegate::updateStatusIcon()
{
    // A running switch wins over a connected device: with one device already connected and the
    // switch still going, the icon shows the arrows. The dotted circle stays when neither holds.
    QString symbol = QStringLiteral("circle.dotted");
    if (deviceManager_.isSwitching())
        symbol = QStringLiteral("arrow.triangle.2.circlepath");
    else if (store_.hasConnectedPeripheral())
        symbol = QStringLiteral("hand.pinch.fill");
    statusItem_->setSymbol(symbol);
}

void AppDelegate::statusItemClicked(QSystemTrayIcon::ActivationReason reason)
{
    // Context is the right button; every other activation shows the popover.
    if (reason == QSystemTrayIcon::Context && popover_->wasShownJustNow()) {
        // A right click closes the popover only while wasShownJustNow() holds; otherwise it shows
        // it, as the other activations do.
        popover_->close();
        return;
    }
    showPopover();
}

void AppDelegate::showPopover()
{
    // The icon's place where the tray tells it, else where the pointer is.
    QRect anchor = statusItem_->geometry();
    // With the pointer at (800, 20) the anchor becomes the 1 by 1 rectangle there, so showAt()
    // still gets a place that is not empty.
    if (anchor.isEmpty())
        anchor = QRect(QCursor::pos(), QSize(1, 1));
    popover_->showAt(anchor);
}

std::unique_ptr<UserInterface> makeAppDelegate(PellowApplication &application)
{
    auto delegate = std::make_unique<AppDelegate>(application.peripheralStore(), application.deviceManager(),
                                                  application.networkDeviceStore(), QDBusConnection::sessionBus());
    // Queued, so quit() runs from the event loop once the handler that raised the signal has
    // returned, not in the middle of it.
    QObject::connect(delegate.get(), &AppDelegate::terminateRequested, qApp, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    hostSettingsPage(delegate->view(), {application.peripheralStore(), application.networkDeviceStore(),
                                        application.deviceManager(), application.preferences(), application.loginItem(),
                                        application.clock(), [&application] { application.uninstall(); }});
    const QIcon icon = appIcon();
    MenuPopoverView *view = &delegate->view();
    // A hotkey that could not be had shows on the badge, and is tried again each time the popover opens.
    HotkeyController &hotkey = application.hotkeyController();
    const auto showHotkey = [view, &hotkey] { view->mainPage().presentHotkeyFailure(hotkey.failure()); };
    // The view is the context object: the connection goes when the view does, so the lambda cannot
    // run with a dangling pointer.
    QObject::connect(&hotkey, &HotkeyController::failureChanged, view, showHotkey);
    QObject::connect(view, &MenuPopoverView::shown, &hotkey, &HotkeyController::retryAfterFailure);
    // A failure from before the connection was made would not be signalled again, so the badge is
    // set once by hand.
    showHotkey();
    // The icon is captured by value because the local ends with this function; the application is
    // captured by reference and must outlive the view.
    view->setAboutPageFactory([view, icon, &application] {
        auto *about =
            new AboutPage(application.updater(), application.urlOpener(),
                          {icon, buildinfo::versionText(), buildinfo::helpUrl(), QString::fromLatin1(kDebianDocRoot)});
        QObject::connect(about, &AboutPage::backRequested, view, [view] { view->setShowAbout(false); });
        return about;
    });
    new UpdatePrompter(application.updater(), application.urlOpener(), icon, delegate.get());
    return delegate;
}

} // namespace pellow::ui
