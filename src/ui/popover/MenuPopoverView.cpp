/*
 * Turns two flags and the device list into the one page on screen, and feeds the main page from
 * the stores. The flag setters, the factory setters and changes of the device list lead to
 * choosePage(), which takes its choice from page() and then builds, drops, hides and shows widgets
 * to match. Drawing is separate: redraw() hands the main page a new snapshot, even while another
 * page covers it. The stores and the device manager are held by reference, so they must outlive
 * this widget.
 */
#include "ui/popover/MenuPopoverView.h"

#include "app/BuildInfo.h"
#include "bluetooth/BluetoothPeripheralStore.h"
#include "peer/NetworkDeviceStore.h"
#include "switching/DeviceManager.h"
#include "ui/popover/MainPage.h"
#include "ui/style/Metrics.h"

#include <QVBoxLayout>

namespace pellow::ui {

MenuPopoverView::MenuPopoverView(BluetoothPeripheralStore &store, DeviceManager &deviceManager,
                                 NetworkDeviceStore &networkDeviceStore, QWidget *parent)
    : QWidget(parent), store_(store), deviceManager_(deviceManager), networkDeviceStore_(networkDeviceStore),
      pages_(new QVBoxLayout(this)), mainPage_(new MainPage(buildinfo::versionText()))
{
    setObjectName(QStringLiteral("menuPopoverView"));
    setFixedWidth(metrics::kPageWidth);
    pages_->setContentsMargins(0, 0, 0, 0);
    pages_->setSpacing(0);
    pages_->addWidget(mainPage_);

    connect(mainPage_, &MainPage::aboutClicked, this, [this] { setShowAbout(true); });
    connect(mainPage_, &MainPage::settingsClicked, this, [this] { setShowSettings(true); });
    connect(mainPage_, &MainPage::switchToMeClicked, this, [this] { deviceManager_.connect(false); });
    connect(mainPage_, &MainPage::quickConnectClicked, this, [this] { deviceManager_.quickConnect(false); });
    connect(mainPage_, &MainPage::releaseClicked, this, [this] { deviceManager_.release(); });
    connect(mainPage_, &MainPage::cancelClicked, this, [this] { deviceManager_.cancelSwitch(); });
    connect(mainPage_, &MainPage::quitClicked, this, &MenuPopoverView::terminateRequested);

    connect(&deviceManager_, &DeviceManager::ownershipStateChanged, this, &MenuPopoverView::redraw);
    connect(&deviceManager_, &DeviceManager::isSwitchingChanged, this, &MenuPopoverView::redraw);
    connect(&deviceManager_, &DeviceManager::lastResultChanged, this, &MenuPopoverView::redraw);
    connect(&networkDeviceStore_, &NetworkDeviceStore::networkDevicesChanged, this, &MenuPopoverView::redraw);
    // An emptied device list also changes the page.
    connect(&store_, &BluetoothPeripheralStore::peripheralsChanged, this, [this] {
        choosePage();
        redraw();
    });
    // The signals tell only of later changes, so the first page and its state are set here. No
    // factory is set yet: with an empty device list page() already answers settings, but the main
    // page is shown until setSettingsPageFactory() chooses again.
    choosePage();
    redraw();
}

void MenuPopoverView::setSettingsPageFactory(PageFactory makeSettingsPage)
{
    makeSettingsPage_ = std::move(makeSettingsPage);
    choosePage();
}

void MenuPopoverView::setAboutPageFactory(PageFactory makeAboutPage)
{
    makeAboutPage_ = std::move(makeAboutPage);
    choosePage();
}

MenuPopoverView::Page MenuPopoverView::page() const
{
    // Without an about page its flag would hide the others with nothing to
    // return from.
    if (showAbout_ && (aboutPage_ || makeAboutPage_))
        return Page::about;
    // An empty device list leads to settings whatever the flag says: setShowSettings(false) then
    // leaves that page up until a device is added.
    if (!showSettings_ && !store_.peripherals().isEmpty())
        return Page::main;
    return Page::settings;
}

void MenuPopoverView::setShowSettings(bool show)
{
    if (show == showSettings_)
        return;
    showSettings_ = show;
    choosePage();
}

void MenuPopoverView::setShowAbout(bool show)
{
    if (show == showAbout_)
        return;
    showAbout_ = show;
    choosePage();
}

void MenuPopoverView::choosePage()
{
    const Page chosen = page();
    // A settings page lives for one visit; it may be what asked to leave, so
    // it goes once the event that asked is over.
    if (chosen != Page::settings && settingsPage_) {
        // deleteLater() leaves the widget in the layout until the event loop runs, so it is hidden
        // at once. Clearing the pointer lets the next visit build a new page.
        settingsPage_->hide();
        settingsPage_->deleteLater();
        settingsPage_ = nullptr;
    }
    if (chosen == Page::settings && !settingsPage_ && makeSettingsPage_) {
        settingsPage_ = makeSettingsPage_();
        // Hidden explicitly, so that joining the layout of a visible parent does not show it
        // before the old page is gone.
        settingsPage_->hide();
        pages_->addWidget(settingsPage_);
    }
    if (chosen == Page::about && !aboutPage_) {
        // The factory is set here: page() answers about with no page built only when there is one.
        aboutPage_ = makeAboutPage_();
        aboutPage_->hide();
        pages_->addWidget(aboutPage_);
    }
    QWidget *shown = mainPage_;
    if (chosen == Page::settings && settingsPage_)
        shown = settingsPage_;
    else if (chosen == Page::about && aboutPage_)
        shown = aboutPage_;
    // Hide before show, so the height never holds two pages.
    for (QWidget *candidate : {static_cast<QWidget *>(mainPage_), settingsPage_.data(), aboutPage_.data()}) {
        if (candidate && candidate != shown)
            candidate->hide();
    }
    shown->show();
}

void MenuPopoverView::redraw()
{
    // The snapshot is filled whole on each call, so it does not matter which signal came or in
    // what order.
    MainPageContent::Source source;
    source.ownershipState = deviceManager_.ownershipState();
    source.isSwitching = deviceManager_.isSwitching();
    source.lastResult = deviceManager_.lastResult();
    source.peripherals = store_.peripherals();
    source.activePeer = networkDeviceStore_.activePeer();
    source.isPeerReachable = networkDeviceStore_.isPeerReachable();
    mainPage_->present(MainPageContent::from(source));
}

void MenuPopoverView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    deviceManager_.reconcileWithLiveState();
    Q_EMIT shown();
}

} // namespace pellow::ui
