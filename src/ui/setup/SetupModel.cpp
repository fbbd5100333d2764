/*
 * Holds what the settings page shows and carries out its actions on the stores, the preferences
 * and the login item. Candidate devices arrive from a scan and from the peripheral store, are
 * merged into one list, and are announced by signal when that list differs. The device selection
 * stays in memory from appear() until saveSetup() writes it, whereas peer, login and preference
 * changes go out as soon as they are made. News about the peer passes through peerUpdated(), which
 * also renews the timer that announces the moment reachability lapses.
 */
#include "ui/setup/SetupModel.h"

#include "bluetooth/BluetoothPeripheralStore.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "peer/NetworkDeviceStore.h"
#include "peer/PeerRegistry.h"
#include "platform/LoginItem.h"
#include "switching/DeviceManager.h"
#include "ui/setup/MergePairedDevices.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace pellow::ui {

// Only wires up the sources and reads the login item. The stored selection stays unread, and no
// scan starts, until appear() is called.
SetupModel::SetupModel(BluetoothPeripheralStore &peripheralStore, NetworkDeviceStore &networkDeviceStore,
                       DeviceManager &deviceManager, Preferences &preferences, LoginItem &loginItem, Clock &clock,
                       QObject *parent)
    : QObject(parent), peripheralStore_(peripheralStore), networkDeviceStore_(networkDeviceStore),
      deviceManager_(deviceManager), preferences_(preferences), loginItem_(loginItem), clock_(clock),
      isLaunchAtLogin_(loginItem.isEnabled())
{
    // The list is merged before the signal goes out, so a listener that reads pairedDevices()
    // already finds the managed devices in it.
    connect(&peripheralStore_, &BluetoothPeripheralStore::peripheralsChanged, this, [this] {
        synchroniseFromStore();
        Q_EMIT managedDevicesChanged();
    });
    connect(&networkDeviceStore_, &NetworkDeviceStore::networkDevicesChanged, this, &SetupModel::peerUpdated);
    connect(&networkDeviceStore_, &NetworkDeviceStore::discoveredNetworkDevicesChanged, this, &SetupModel::peerUpdated);
    connect(&preferences_, &Preferences::changed, this, &SetupModel::preferenceChanged);
    // A peer that is already reachable at construction sends no signal for it, so its expiry is
    // set up here.
    scheduleReachabilityExpiry();
}

SetupModel::~SetupModel()
{
    // The scheduled task holds a plain pointer to this object and must not run after it is gone.
    reachabilityExpiry_.cancel();
}

void SetupModel::appear()
{
    const QStringList stored =
        preferences_.stringListValue(PreferenceKeys::managedDeviceAddresses).value_or(QStringList());
    // Replaces the whole selection, so choices that were not saved are dropped when the page
    // appears again.
    selectedAddresses_ = QSet<QString>(stored.cbegin(), stored.cend());
    Q_EMIT selectionChanged();
    isLaunchAtLogin_ = loginItem_.isEnabled();
    Q_EMIT launchAtLoginChanged();
    // Uses setExpandedSection() because toggleSection() would start a scan of its own, on top of
    // the one below.
    if (!expandedSection_ && !hasManagedDevices())
        setExpandedSection(Section::devices);
    loadPairedDevices();
}

void SetupModel::toggleSection(Section section)
{
    // Pressing the open section's header makes this false and leaves no section open. Only opening
    // "Devices" scans; closing it does not.
    const bool expanding = expandedSection_ != section;
    setExpandedSection(expanding ? std::optional(section) : std::nullopt);
    if (expanding && section == Section::devices)
        loadPairedDevices();
}

void SetupModel::loadPairedDevices()
{
    // Lists the managed devices at once, so the page need not wait for the scan, which may take up
    // to the time limit.
    synchroniseFromStore();
    setLoading(true);
    // The guarded pointer covers a page that is closed while the scan runs: the result is then
    // dropped.
    peripheralStore_.scanPairedDevices(
        kListPairedTimeLimit, [self = QPointer<SetupModel>(this)](const QList<BluetoothPeripheral> &found) {
            if (!self)
                return;
            // Store and selection are read when the scan ends, so a device selected or added
            // meanwhile is taken into account.
            const QList<BluetoothPeripheral> merged =
                mergePairedDevices(found, self->peripheralStore_.peripherals(), self->selectedAddresses_);
            // A failed scan keeps what the page already lists.
            if (!merged.isEmpty() || self->pairedDevices_.isEmpty())
                self->setPairedDevices(merged);
            self->setLoading(false);
        });
}

void SetupModel::synchroniseFromStore()
{
    // With no managed devices the list stays as it is. Otherwise the present list takes the place
    // of a scan result in the merge, so this needs no scan.
    const QList<BluetoothPeripheral> managed = peripheralStore_.peripherals();
    if (!managed.isEmpty())
        setPairedDevices(mergePairedDevices(pairedDevices_, managed, selectedAddresses_));
}

void SetupModel::toggleSelection(const QString &address)
{
    // remove() returns false when the address was not selected, which is the case where it has to
    // be inserted.
    if (!selectedAddresses_.remove(address))
        selectedAddresses_.insert(address);
    Q_EMIT selectionChanged();
}

void SetupModel::addPeer(const NetworkDevice &peer)
{
    networkDeviceStore_.setPeer(peer);
}

void SetupModel::removePeer()
{
    if (const std::optional<NetworkDevice> peer = savedPeer()) {
        QList<NetworkDevice> kept = networkDeviceStore_.networkDevices();
        // Every entry with the saved peer's id goes, and the shortened list is set before it is
        // saved.
        kept.removeIf([&](const NetworkDevice &device) { return device.id == peer->id; });
        networkDeviceStore_.setNetworkDevices(kept);
        networkDeviceStore_.saveNetworkDevices();
    }
    setExpandedSection(Section::peer);
}

void SetupModel::toggleLaunchAtLogin()
{
    // Both calls return an error text on failure and nothing on success. After success the state
    // is read back from the login item instead of being flipped, so the switch shows what the
    // system reports.
    const std::optional<QString> failure = isLaunchAtLogin_ ? loginItem_.unregisterItem() : loginItem_.registerItem();
    if (failure) {
        log::error(log::Settings, "Launch at login error: %{public}s", *failure);
    } else {
        preferences_.setValue(PreferenceKeys::didConfigureLaunchAtLoginDefault, true);
        isLaunchAtLogin_ = loginItem_.isEnabled();
    }
    // Also when nothing changed: the switch goes back to the state it shows.
    Q_EMIT launchAtLoginChanged();
}

bool SetupModel::saveSetup()
{
    if (!canSave())
        return false;
    // Starts from the names already stored, so devices outside this selection keep theirs.
    QMap<QString, QString> names = peripheralStore_.loadDeviceNames();
    QStringList addresses;
    for (const BluetoothPeripheral &device : pairedDevices_)
        if (selectedAddresses_.contains(device.id)) {
            names.insert(device.id, device.name);
            addresses.append(device.id);
        }
    if (!addresses.isEmpty()) {
        QVariantMap stored;
        for (auto it = names.cbegin(); it != names.cend(); ++it)
            stored.insert(it.key(), it.value());
        preferences_.setValue(PreferenceKeys::deviceNames, stored);
    }
    // In the order the page lists them, then those it no longer lists.
    QStringList unlisted;
    // For example, if the page lists B, A, C and the selection is C, D, B, then B, C, D is stored.
    // Sorting gives the unlisted ones a fixed order, which a QSet does not have.
    for (const QString &address : selectedAddresses_)
        if (!addresses.contains(address))
            unlisted.append(address);
    unlisted.sort();
    preferences_.setValue(PreferenceKeys::managedDeviceAddresses, addresses + unlisted);
    // Selection and names must be stored before the store reloads and the device manager applies
    // the setup.
    peripheralStore_.loadPeripherals();
    deviceManager_.applySetup();
    return true;
}

bool SetupModel::hasManagedDevices() const
{
    return !peripheralStore_.peripherals().isEmpty();
}

std::optional<NetworkDevice> SetupModel::savedPeer() const
{
    return networkDeviceStore_.activePeer();
}

bool SetupModel::isPeerReachable() const
{
    return networkDeviceStore_.isPeerReachable();
}

std::optional<QString> SetupModel::comparisonCode() const
{
    return networkDeviceStore_.comparisonCode();
}

QList<NetworkDevice> SetupModel::discoverablePeers() const
{
    return networkDeviceStore_.discoverablePeers();
}

bool SetupModel::canSave() const
{
    // The peer has to be saved, but it need not be reachable. validationMessage() tests the same
    // two conditions and must change along with this.
    return !selectedAddresses_.isEmpty() && savedPeer().has_value();
}

QString SetupModel::validationMessage() const
{
    if (selectedAddresses_.isEmpty())
        return QStringLiteral("Select at least one device to finish setup.");
    if (!savedPeer())
        return QStringLiteral("Add your peer Mac to finish setup.");
    return {};
}

bool SetupModel::boolPreference(const QString &key, bool fallback) const
{
    // Asking contains() first keeps a stored false apart from an absent value, which takes the
    // fallback.
    return preferences_.contains(key) ? preferences_.boolValue(key) : fallback;
}

bool SetupModel::autoRelease() const
{
    return boolPreference(PreferenceKeys::autoRelease, true);
}

double SetupModel::autoReleaseHours() const
{
    return preferences_.contains(PreferenceKeys::autoReleaseHours)
               ? preferences_.doubleValue(PreferenceKeys::autoReleaseHours)
               : kWhenLocked;
}

bool SetupModel::autoConnect() const
{
    return boolPreference(PreferenceKeys::autoConnect, true);
}

bool SetupModel::globalHotkeyEnabled() const
{
    return boolPreference(PreferenceKeys::globalHotkeyEnabled, true);
}

QString SetupModel::transportMode() const
{
    return networkDeviceStore_.transportMode();
}

bool SetupModel::setBoolPreference(const QString &key, bool on)
{
    // Compares with the stored value, not the fallback: choosing true while the key is absent
    // still writes it. The result tells the caller whether anything was written.
    if (preferences_.contains(key) && preferences_.object(key) == QVariant(on))
        return false;
    preferences_.setValue(key, on);
    return true;
}

void SetupModel::setAutoRelease(bool on)
{
    if (setBoolPreference(PreferenceKeys::autoRelease, on))
        deviceManager_.startAutoReleaseTimer();
}

void SetupModel::setAutoReleaseHours(double hours)
{
    const QVariant stored = preferences_.object(PreferenceKeys::autoReleaseHours);
    // Hours are compared with a small tolerance, since they are floating-point. An absent value is
    // written even when it equals the fallback.
    if (stored.isValid() && std::abs(preferences_.doubleValue(PreferenceKeys::autoReleaseHours) - hours) < 1e-9)
        return;
    preferences_.setValue(PreferenceKeys::autoReleaseHours, hours);
    deviceManager_.startAutoReleaseTimer();
}

void SetupModel::setAutoConnect(bool on)
{
    if (setBoolPreference(PreferenceKeys::autoConnect, on))
        deviceManager_.startAutoReleaseTimer();
}

void SetupModel::setGlobalHotkeyEnabled(bool on)
{
    setBoolPreference(PreferenceKeys::globalHotkeyEnabled, on);
}

void SetupModel::setTransportMode(const QString &mode)
{
    if (mode != transportMode())
        networkDeviceStore_.setTransportMode(mode);
}

void SetupModel::setPairedDevices(const QList<BluetoothPeripheral> &devices)
{
    // List equality includes the order, so a mere reordering is announced too.
    if (devices == pairedDevices_)
        return;
    pairedDevices_ = devices;
    Q_EMIT pairedDevicesChanged();
}

void SetupModel::setLoading(bool loading)
{
    if (loading == isLoading_)
        return;
    isLoading_ = loading;
    Q_EMIT loadingChanged();
}

void SetupModel::setExpandedSection(std::optional<Section> section)
{
    if (section == expandedSection_)
        return;
    expandedSection_ = section;
    Q_EMIT expandedSectionChanged();
}

void SetupModel::peerUpdated()
{
    scheduleReachabilityExpiry();
    Q_EMIT peerChanged();
}

void SetupModel::scheduleReachabilityExpiry()
{
    // Drops the earlier task first, so repeated updates leave one pending at most.
    cancelAndForget(reachabilityExpiry_);
    const std::optional<NetworkDevice> peer = savedPeer();
    if (!peer || !peer->lastReachableAt || !isPeerReachable())
        return;
    const auto age = std::chrono::milliseconds(peer->lastReachableAt->msecsTo(clock_.wallNow()));
    // An answer time ahead of the wall clock counts as age zero, so the wait never exceeds the
    // full limit. The extra millisecond puts the check just past it: with a limit of 10 s and an
    // answer 4 s old, it would run after 6.001 s.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(PeerRegistry::peerReachabilityFreshness) -
                      std::max(age, std::chrono::milliseconds(0));
    reachabilityExpiry_ =
        clock_.schedule(Clock::Seconds(left) + std::chrono::milliseconds(1), [this] { peerUpdated(); });
}

} // namespace pellow::ui
