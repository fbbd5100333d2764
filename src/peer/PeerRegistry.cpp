/*
 * Holds two lists, the saved peers and the devices discovery has seen, and keeps the saved one in
 * the preferences. The first saved entry is the active peer. Changes are made on a copy of a list
 * and handed to setNetworkDevices or setDiscovered, which signal only a real difference. Writing
 * is a separate step: deliberate changes are saved at once, while reachability, counters and
 * discovery updates are gathered by scheduleSave. Once the active peer is keyed, discovered
 * records that disagree with its key or address change neither list.
 */
#include "peer/PeerRegistry.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "core/Preferences.h"
#include "peer/NetworkDeviceJson.h"
#include "peer/PeerRecords.h"
#include "peer/protocol/PeerNames.h"
#include "platform/ComputerName.h"

#include <QUuid>

#include <algorithm>

namespace pellow {

namespace {

// Unlike merge, a failed contact erases the last reachable time instead of keeping it.
void markReachability(NetworkDevice &device, bool reachable, const QDateTime &now)
{
    device.isActive = reachable;
    device.lastUpdated = now;
    device.lastReachableAt = reachable ? std::optional<QDateTime>(now) : std::nullopt;
}

// A left-over that can never be reached: no address, never seen, and an id
// that is a bare peripheral identifier or just its own name.
bool isUnreachableLeftover(const NetworkDevice &device)
{
    return !device.host && !device.port && !device.lastReachableAt &&
           (isUuidText(device.id) || device.id == device.name);
}

} // namespace

PeerRegistry::PeerRegistry(Preferences &preferences, Clock &clock, const ComputerName &computerName, QObject *parent)
    : QObject(parent), preferences_(preferences), clock_(clock), computerName_(computerName)
{
}

PeerRegistry::~PeerRegistry()
{
    // Writes out what scheduleSave is still holding back; saving also cancels the task, whose
    // callback uses this object.
    if (!pendingSave_.isNull())
        saveNetworkDevices();
}

// Made on first use and then read back from the preferences. The lock spans both the read and the
// write, so two simultaneous first calls can't end up with different identities. The new value is
// 32 upper-case hex digits without dashes.
QString PeerRegistry::localIdentity() const
{
    std::lock_guard lock(identityMutex_);
    const std::optional<QString> stored = preferences_.stringValue(PreferenceKeys::peerIdentityID);
    if (stored && !stored->trimmed().isEmpty())
        return *stored;
    const QString identity = QUuid::createUuid().toString(QUuid::Id128).toUpper();
    preferences_.setValue(PreferenceKeys::peerIdentityID, identity);
    return identity;
}

QString PeerRegistry::localDisplayName() const
{
    QString name = computerName_.localizedName().trimmed();
    if (name.isEmpty())
        name = computerName_.hostName().trimmed();
    return displayName(name);
}

std::optional<NetworkDevice> PeerRegistry::activePeer() const
{
    if (networkDevices_.isEmpty())
        return std::nullopt;
    return networkDevices_.first();
}

bool PeerRegistry::isPeerReachable() const
{
    const std::optional<NetworkDevice> peer = activePeer();
    if (!peer || !peer->isActive || !peer->lastReachableAt)
        return false;
    // An active flag alone isn't enough, because the last contact also ages: at exactly
    // peerReachabilityFreshness the peer already counts as unreachable.
    const auto age = std::chrono::milliseconds(peer->lastReachableAt->msecsTo(clock_.wallNow()));
    return age < peerReachabilityFreshness;
}

bool PeerRegistry::isLocalDevice(const NetworkDevice &device) const
{
    return pellow::isLocalDevice(device, localIdentity());
}

QList<NetworkDevice> PeerRegistry::discoverablePeers() const
{
    QList<NetworkDevice> peers;
    for (const NetworkDevice &device : discovered_) {
        const bool saved = std::any_of(networkDevices_.begin(), networkDevices_.end(),
                                       [&device](const NetworkDevice &s) { return isSamePeer(s, device); });
        if (!saved && !isLocalDevice(device))
            peers.append(device);
    }
    return peers;
}

// Replaces the whole saved list with this one peer. A key that comes with the record counts as
// pinned now, by choice rather than at a first answer, and the counter starts again from 0 for the
// new pairing.
void PeerRegistry::setPeer(const NetworkDevice &device)
{
    NetworkDevice saved = device;
    saved.keyPinnedAt = device.publicKey ? std::optional<QDateTime>(clock_.wallNow()) : std::nullopt;
    saved.keyPinnedAtFirstAnswer = false;
    saved.lastCounter = 0;
    setNetworkDevices({saved});
    QList<NetworkDevice> discovered = discovered_;
    discovered.removeIf([&device](const NetworkDevice &d) { return d.id == device.id; });
    setDiscovered(discovered);
    saveNetworkDevices();
}

// Edits the saved entry with exactly this id and writes it immediately; an unknown id changes and
// writes nothing.
template <typename Change>
void PeerRegistry::changeSaved(const QString &id, Change change)
{
    QList<NetworkDevice> saved = networkDevices_;
    auto entry = std::find_if(saved.begin(), saved.end(), [&id](const NetworkDevice &d) { return d.id == id; });
    if (entry == saved.end())
        return;
    change(*entry);
    setNetworkDevices(saved);
    saveNetworkDevices();
}

void PeerRegistry::pinKey(const QString &id, const QByteArray &publicKey)
{
    changeSaved(id, [&](NetworkDevice &peer) {
        peer.publicKey = publicKey;
        peer.keyPinnedAt = clock_.wallNow();
        peer.keyPinnedAtFirstAnswer = true;
    });
    log::info(log::NetworkService, "Pinned the peer's key at its first answer");
}

void PeerRegistry::acceptCounter(const QString &id, quint64 counter)
{
    QList<NetworkDevice> saved = networkDevices_;
    auto entry = std::find_if(saved.begin(), saved.end(), [&id](const NetworkDevice &d) { return d.id == id; });
    if (entry == saved.end())
        return;
    // The counter never moves back: with 7 stored, accepting 5 leaves 7, and accepting 9 stores 9.
    entry->lastCounter = std::max(entry->lastCounter, counter);
    setNetworkDevices(saved);
    // Gathered like reachability, and written at exit: within the 2-minute
    // window only a crash in the next second could forget it.
    scheduleSave();
}

// Checks no proof itself, so call it only after the peer has answered from this address with its
// pinned key.
void PeerRegistry::moveKeyedPeer(const QString &id, const QString &host, int port)
{
    changeSaved(id, [&](NetworkDevice &peer) {
        peer.host = host;
        peer.port = port;
    });
    log::info(log::NetworkService, "Peer proved its key from %{public}s port %d: its address moves there", host, port);
}

bool PeerRegistry::isForeignRecordOfKeyedPeer(const NetworkDevice &device) const
{
    const std::optional<NetworkDevice> peer = activePeer();
    if (!peer || !peer->isKeyed() || !isSamePeer(*peer, device))
        return false;
    // A record without a key differs from the pinned one and so is foreign too. A missing host or
    // port is no conflict: with the same key, a record naming only the saved port passes.
    return device.publicKey != peer->publicKey || (device.host && device.host != peer->host) ||
           (device.port && device.port != peer->port);
}

void PeerRegistry::recordDiscoveredDevice(const NetworkDevice &device)
{
    if (isLocalDevice(device))
        return;
    const QDateTime now = clock_.wallNow();
    // Must come before both lists are touched, since the merging below would take over the
    // record's address.
    if (isForeignRecordOfKeyedPeer(device)) {
        // Anyone can publish the peer's id; only its key can move it.
        const QString record = device.name + u'|' + device.host.value_or(QString()) + u'|' +
                               QString::number(device.port.value_or(0)) + u'|' +
                               QString::fromLatin1(device.publicKey.value_or(QByteArray()).toBase64());
        // Looked up before the insert, so each combination of name, host, port and key is logged
        // once however often discovery repeats it.
        const bool firstTime = !loggedForeignRecords_.contains(record);
        loggedForeignRecords_.insert(record);
        if (firstTime)
            log::info(log::NetworkService,
                      device.publicKey == activePeer()->publicKey
                          ? "A record of the saved peer at %{public}s waits for a signed answer from there"
                          : "A record with the saved peer's id but not its pinned key changes nothing (%{public}s)",
                      device.host.value_or(device.name));
        // With the right key only the address is in doubt. The signal passes on that address, and
        // the saved one stays until moveKeyedPeer is called.
        if (device.publicKey == activePeer()->publicKey && device.host && device.port)
            Q_EMIT keyedPeerSeenElsewhere(device);
        return;
    }

    QList<NetworkDevice> discovered = discovered_;
    auto known = std::find_if(discovered.begin(), discovered.end(),
                              [&device](const NetworkDevice &d) { return d.id == device.id; });
    if (known != discovered.end())
        merge(*known, device, now);
    else
        discovered.append(device);
    setDiscovered(discovered);

    QList<NetworkDevice> saved = networkDevices_;
    // An exact id is tried first, so a looser match earlier in the list can't take the update
    // meant for this entry.
    auto same =
        std::find_if(saved.begin(), saved.end(), [&device](const NetworkDevice &d) { return d.id == device.id; });
    if (same != saved.end()) {
        merge(*same, device, now);
    } else {
        auto match = std::find_if(saved.begin(), saved.end(),
                                  [&device](const NetworkDevice &d) { return isSamePeer(d, device); });
        // A device that matches no saved peer stays in the discovered list only; discovery never
        // adds a saved peer.
        if (match == saved.end())
            return;
        // The looser match takes over the new record, id included, so an entry saved under a
        // provisional id gets the discovered one. Host, port and last reachable time are carried
        // over where the new record lacks them.
        NetworkDevice replacement = device;
        replacement.host = device.host ? device.host : match->host;
        replacement.port = device.port ? device.port : match->port;
        replacement.lastReachableAt = device.lastReachableAt   ? device.lastReachableAt
                                      : match->lastReachableAt ? match->lastReachableAt
                                      : device.isActive        ? std::optional<QDateTime>(now)
                                                               : std::nullopt;
        *match = replacement;
    }
    setNetworkDevices(saved);
    scheduleSave();
}

// A saved peer may be matched by short identity, a discovered one only by its exact id. With
// persist false the change stays in memory until something else saves the list.
void PeerRegistry::updateReachability(const QString &id, bool reachable, bool persist)
{
    const QDateTime now = clock_.wallNow();
    // The short form only once an entry's id differs: the saved peer's id
    // usually matches as it is.
    std::optional<QString> wantedShort;
    QList<NetworkDevice> saved = networkDevices_;
    auto entry = std::find_if(saved.begin(), saved.end(), [&](const NetworkDevice &d) {
        if (d.id == id)
            return true;
        if (!wantedShort)
            wantedShort = shortIdentity(id);
        return shortIdentity(d.id) == *wantedShort;
    });
    if (entry != saved.end()) {
        markReachability(*entry, reachable, now);
        setNetworkDevices(saved);
        if (persist)
            scheduleSave();
    }

    QList<NetworkDevice> discovered = discovered_;
    auto seen =
        std::find_if(discovered.begin(), discovered.end(), [&id](const NetworkDevice &d) { return d.id == id; });
    if (seen != discovered.end()) {
        markReachability(*seen, reachable, now);
        setDiscovered(discovered);
    }
}

// Signals but doesn't write; a caller that wants the change kept must save as well.
void PeerRegistry::setNetworkDevices(const QList<NetworkDevice> &devices)
{
    if (devices == networkDevices_)
        return;
    networkDevices_ = devices;
    Q_EMIT networkDevicesChanged();
}

void PeerRegistry::setDiscovered(const QList<NetworkDevice> &devices)
{
    if (devices == discovered_)
        return;
    discovered_ = devices;
    Q_EMIT discoveredNetworkDevicesChanged();
}

// Results of the previous transport no longer hold, so discovered devices are dropped and saved
// ones become inactive. Their last reachable time stays, but isPeerReachable is false until new
// contact marks the peer active.
void PeerRegistry::resetForNewTransport()
{
    setDiscovered({});
    QList<NetworkDevice> saved = networkDevices_;
    for (NetworkDevice &device : saved)
        device.isActive = false;
    setNetworkDevices(saved);
    saveNetworkDevices();
}

void PeerRegistry::loadNetworkDevices()
{
    const std::optional<QByteArray> data = preferences_.dataValue(PreferenceKeys::networkDevices);
    if (!data)
        return;
    auto decoded = decodeNetworkDevices(*data);
    // On undecodable data the list in memory and the stored bytes are both left as they are.
    if (const QString *problem = std::get_if<QString>(&decoded)) {
        log::error(log::NetworkService, "Failed to load network devices: %@", *problem);
        return;
    }
    QList<NetworkDevice> devices = std::get<QList<NetworkDevice>>(decoded);
    const qsizetype dropped = devices.removeIf(isUnreachableLeftover);
    setNetworkDevices(devices);
    // Loading writes back only if left-overs were removed.
    if (dropped > 0)
        saveNetworkDevices();
}

void PeerRegistry::scheduleSave()
{
    // A waiting save is kept, not postponed, so a steady run of updates can't put off the write
    // for ever. The task writes the list as it is when it fires, including changes made meanwhile.
    if (!pendingSave_.isNull())
        return;
    pendingSave_ = clock_.schedule(reachabilitySaveDelay, [this] { saveNetworkDevices(); });
}

void PeerRegistry::saveNetworkDevices()
{
    // Clears the task even when called from it; otherwise scheduleSave would see one still pending
    // and never schedule another.
    cancelAndForget(pendingSave_);
    preferences_.setValue(PreferenceKeys::networkDevices, encodeNetworkDevices(networkDevices_));
}

} // namespace pellow
