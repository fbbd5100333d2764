#pragma once

#include "bluetooth/BluetoothPeripheral.h"
#include "core/Clock.h"
#include "peer/NetworkDevice.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace pellow {
class BluetoothPeripheralStore;
class DeviceManager;
class LoginItem;
class NetworkDeviceStore;
class Preferences;
} // namespace pellow

namespace pellow::ui {

// The state and the operations of the settings page, apart from its widgets:
// the candidate devices and the selection, the scan, the open section, launch
// at login, the preferences with the page's fallbacks, and Save. Everything
// runs on the main thread; the scan's worker runs on the store's scan queue.
class SetupModel : public QObject {
    Q_OBJECT
public:
    enum class Section { devices, peer, preferences };

    static constexpr Clock::Seconds kListPairedTimeLimit{8.0};
    // "autoReleaseHours" for release on lock and display sleep, its fallback.
    static constexpr double kWhenLocked = -1.0;

    SetupModel(BluetoothPeripheralStore &peripheralStore, NetworkDeviceStore &networkDeviceStore,
               DeviceManager &deviceManager, Preferences &preferences, LoginItem &loginItem, Clock &clock,
               QObject *parent = nullptr);
    ~SetupModel() override;

    // The page came on screen: re-read the selection and the login item, open
    // "Devices" on a first run, and scan.
    void appear();
    // Pressing a section's header: open it (closing the open one) or close it.
    void toggleSection(Section section);
    void loadPairedDevices();
    void toggleSelection(const QString &address);
    void addPeer(const NetworkDevice &peer);
    // "Remove" confirmed: forget the saved peer and show the peers found.
    void removePeer();
    // The launch-at-login switch was operated; it shows isLaunchAtLogin() afterwards.
    void toggleLaunchAtLogin();
    // Writes the selection and hands over to the device manager; false when it may not save yet.
    bool saveSetup();

    const QList<BluetoothPeripheral> &pairedDevices() const { return pairedDevices_; }
    bool isSelected(const QString &address) const { return selectedAddresses_.contains(address); }
    qsizetype selectedCount() const { return selectedAddresses_.size(); }
    bool isLoading() const { return isLoading_; }
    bool isLaunchAtLogin() const { return isLaunchAtLogin_; }
    std::optional<Section> expandedSection() const { return expandedSection_; }
    bool hasManagedDevices() const;

    std::optional<NetworkDevice> savedPeer() const;
    bool isPeerReachable() const;
    // For a keyed saved peer: the code both computers show.
    std::optional<QString> comparisonCode() const;
    QList<NetworkDevice> discoverablePeers() const;

    bool canSave() const;
    // Empty when Save may run.
    QString validationMessage() const;

    // The stored settings, each with the page's fallback while it is absent.
    bool autoRelease() const;
    double autoReleaseHours() const;
    bool autoConnect() const;
    bool globalHotkeyEnabled() const;
    QString transportMode() const;
    // Each stores a changed value and tells whoever follows it.
    void setAutoRelease(bool on);
    void setAutoReleaseHours(double hours);
    void setAutoConnect(bool on);
    void setGlobalHotkeyEnabled(bool on);
    void setTransportMode(const QString &mode);

Q_SIGNALS:
    void pairedDevicesChanged();
    void selectionChanged();
    void loadingChanged();
    void launchAtLoginChanged();
    void expandedSectionChanged();
    void managedDevicesChanged();
    // The saved peer, the peers found or the saved peer's reachability.
    void peerChanged();
    void preferenceChanged(const QString &key);

private:
    void synchroniseFromStore();
    void setPairedDevices(const QList<BluetoothPeripheral> &devices);
    void setLoading(bool loading);
    void setExpandedSection(std::optional<Section> section);
    void peerUpdated();
    void scheduleReachabilityExpiry();
    bool boolPreference(const QString &key, bool fallback) const;
    bool setBoolPreference(const QString &key, bool on);

    BluetoothPeripheralStore &peripheralStore_;
    NetworkDeviceStore &networkDeviceStore_;
    DeviceManager &deviceManager_;
    Preferences &preferences_;
    LoginItem &loginItem_;
    Clock &clock_;

    QList<BluetoothPeripheral> pairedDevices_;
    QSet<QString> selectedAddresses_;
    bool isLoading_ = false;
    bool isLaunchAtLogin_ = false;
    std::optional<Section> expandedSection_;
    // Redraws the reachability when the saved peer's last answer grows too old.
    ScheduledTask reachabilityExpiry_;
};

} // namespace pellow::ui
