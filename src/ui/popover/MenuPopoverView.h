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
    // The about page is kept; the view takes ownership. It returns with
    // setShowAbout(false). Until there is one, the info button does nothing.
    void setAboutPage(QWidget *page);

    bool showSettings() const { return showSettings_; }
    bool showAbout() const { return showAbout_; }
    Page page() const;
    MainPage &mainPage() const { return *mainPage_; }
    // The settings page of this visit, if it is shown.
    QWidget *settingsPage() const { return settingsPage_; }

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
    QPointer<QWidget> settingsPage_;
    QPointer<QWidget> aboutPage_;
    bool showSettings_ = false;
    bool showAbout_ = false;
};

} // namespace pellow::ui
