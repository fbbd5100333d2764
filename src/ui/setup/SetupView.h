#pragma once

#include <QWidget>

class QLabel;

namespace pellow {

class BluetoothPeripheralStore;
class Clock;
class CollapsibleSection;
class ConfirmationOverlay;
class DeviceManager;
class DevicesSection;
class LoginItem;
class NetworkDeviceStore;
class PeerSection;
class Preferences;
class PreferencesSection;
class SetupModel;
class SymbolButton;
class TextButton;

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
    static constexpr int kWidth = 300;

    SetupView(BluetoothPeripheralStore &peripheralStore, NetworkDeviceStore &networkStore,
              DeviceManager &deviceManager, Preferences &preferences, LoginItem &loginItem, Clock &clock,
              QWidget *parent = nullptr);

    // With no managed device the popover opens on this page, with "Devices"
    // open and no way back until a setup is saved.
    static bool isNeeded(const BluetoothPeripheralStore &peripheralStore);

    SetupModel &model() const { return *model_; }
    SymbolButton *backButton() const { return back_; }
    CollapsibleSection *devices() const { return devices_; }
    CollapsibleSection *peer() const { return peer_; }
    CollapsibleSection *preferences() const { return preferences_; }
    DevicesSection *devicesContent() const { return devicesContent_; }
    PeerSection *peerContent() const { return peerContent_; }
    PreferencesSection *preferencesContent() const { return preferencesContent_; }
    TextButton *saveButton() const { return save_; }
    QLabel *validationLabel() const { return validation_; }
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
    void showSections();
    void showSummaries();
    void showSaveState();
    void save();
    void confirmRemovePeer();
    void confirmUninstall();

    SetupModel *model_;
    QWidget *page_;
    SymbolButton *back_;
    DevicesSection *devicesContent_;
    PeerSection *peerContent_;
    PreferencesSection *preferencesContent_;
    CollapsibleSection *devices_;
    CollapsibleSection *peer_;
    CollapsibleSection *preferences_;
    TextButton *save_;
    QLabel *validation_;
    TextButton *uninstall_;
    ConfirmationOverlay *confirmation_;
};

} // namespace pellow
