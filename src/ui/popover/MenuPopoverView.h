#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace pellow {
class BluetoothPeripheralStore;
class DeviceManager;
class NetworkDeviceStore;
} // namespace pellow

namespace pellow::ui {

class MainPage;

// The popover's content: the main page, the settings page and the about
// page, one at a time. The main page shows the published state of the
// long-lived objects, redrawn on their change signals, and every control
// calls one operation of theirs.
class MenuPopoverView final : public QWidget {
    Q_OBJECT
public:
    enum class Page { main, settings, about };
    using PageFactory = std::function<QWidget *()>;

    MenuPopoverView(BluetoothPeripheralStore &store, DeviceManager &deviceManager,
                    NetworkDeviceStore &networkDeviceStore, QWidget *parent = nullptr);

    // The settings page is built afresh for each visit and dropped when the
    // popover turns to another page; it returns with setShowSettings(false).
    // Without a factory the main page stands in for it.
    void setSettingsPageFactory(PageFactory makeSettingsPage);
    // The about page is built at its first visit and kept: most sessions
    // never open it. It returns with setShowAbout(false). Without a factory
    // the info button does nothing.
    void setAboutPageFactory(PageFactory makeAboutPage);

    bool showSettings() const { return showSettings_; }
    bool showAbout() const { return showAbout_; }
    Page page() const;
    MainPage &mainPage() const { return *mainPage_; }
    // The settings page of this visit, if it is shown.
    QWidget *settingsPage() const { return settingsPage_; }
    // The about page, once it has been visited.
    QWidget *aboutPage() const { return aboutPage_; }

public Q_SLOTS:
    void setShowSettings(bool show);
    void setShowAbout(bool show);

Q_SIGNALS:
    // "Quit": the application is asked to terminate.
    void terminateRequested();
    // The popover came on screen.
    void shown();

protected:
    // Each time the popover comes on screen, a running connect may finish
    // from the live connection state.
    void showEvent(QShowEvent *event) override;

private:
    void choosePage();
    void redraw();

    BluetoothPeripheralStore &store_;
    DeviceManager &deviceManager_;
    NetworkDeviceStore &networkDeviceStore_;
    QVBoxLayout *pages_;
    MainPage *mainPage_;
    PageFactory makeSettingsPage_;
    PageFactory makeAboutPage_;
    QPointer<QWidget> settingsPage_;
    QPointer<QWidget> aboutPage_;
    bool showSettings_ = false;
    bool showAbout_ = false;
};

} // namespace pellow::ui
