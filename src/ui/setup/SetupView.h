#pragma once

#include <QWidget>

namespace pellow {
class BluetoothPeripheralStore;
class Clock;
class DeviceManager;
class LoginItem;
class NetworkDeviceStore;
class Preferences;
} // namespace pellow

namespace pellow::ui {

class BackButton;
class CollapsibleSection;
class ConfirmationOverlay;
class DevicesSection;
class PeerSection;
class PreferencesSection;
class SetupModel;
class TextButton;
class TintLabel;

// The setup and settings page of the popover: "Devices", "Peer Mac" and
// "Preferences" (at most one open), "Save" with what it still needs, and
// "Uninstall". Laid out for the popover's 300 px width; its height follows
// the open section.
//
// Build one for each visit to the page, so its state starts afresh; each time
// it comes on screen it re-reads the selection and the login item and scans
// for paired devices again. Its signals come from within a button's click:
// drop the page with deleteLater(), not delete.
class SetupView : public QWidget {
    Q_OBJECT
public:
    SetupView(BluetoothPeripheralStore &peripheralStore, NetworkDeviceStore &networkDeviceStore,
              DeviceManager &deviceManager, Preferences &preferences, LoginItem &loginItem, Clock &clock,
              QWidget *parent = nullptr);

    SetupModel &model() const { return *model_; }
    BackButton *backButton() const { return back_; }
    CollapsibleSection *devices() const { return devices_; }
    CollapsibleSection *peer() const { return peer_; }
    CollapsibleSection *preferences() const { return preferences_; }
    DevicesSection *devicesContent() const { return devicesContent_; }
    PeerSection *peerContent() const { return peerContent_; }
    PreferencesSection *preferencesContent() const { return preferencesContent_; }
    TextButton *saveButton() const { return save_; }
    TintLabel *validationLabel() const { return validation_; }
    TextButton *uninstallButton() const { return uninstall_; }
    ConfirmationOverlay *confirmation() const { return confirmation_; }

Q_SIGNALS:
    // The user leaves the page: the back control, or a Save that went through.
    void finished();
    // "Uninstall" was confirmed.
    void uninstallConfirmed();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void layOutPage();
    QWidget *makeHeader();
    QWidget *makeValidation();
    QWidget *makeFooter();
    void connectControls();
    void followModel();
    void showSections();
    void showSummaries();
    void showSaveState();
    void save();
    void confirmRemovePeer();
    void confirmUninstall();

    SetupModel *model_;
    QWidget *page_;
    BackButton *back_;
    DevicesSection *devicesContent_;
    PeerSection *peerContent_;
    PreferencesSection *preferencesContent_;
    CollapsibleSection *devices_;
    CollapsibleSection *peer_;
    CollapsibleSection *preferences_;
    TextButton *save_;
    TintLabel *validation_;
    TextButton *uninstall_;
    ConfirmationOverlay *confirmation_;
};

} // namespace pellow::ui
