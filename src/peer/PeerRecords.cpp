/*
 * Builds peer records from what discovery reports and decides when two records describe one peer.
 * The Bonjour and BLE builders both go through reachableDevice, so a freshly discovered record is
 * active and seen at the passed time. The comparison and folding functions then work on finished
 * records: isSamePeer and isLocalDevice compare them, and merge updates a stored one, asking
 * shouldAdoptName about the name. Nothing here keeps state or reads a clock, so callers supply the
 * time.
 */
#include "peer/PeerRecords.h"

#include "peer/protocol/MessageCodec.h"
#include "peer/protocol/PeerNames.h"
#include "peer/trust/TrustWire.h"

namespace pellow {

namespace {

// Missing keys, bytes that don't decode as UTF-8 and blank text all give nullopt, so callers fall
// through to their next source.
std::optional<QString> txtText(const std::optional<QMap<QString, QByteArray>> &txt, const QString &key)
{
    if (!txt || !txt->contains(key))
        return std::nullopt;
    const std::optional<QString> text = decodeUtf8(txt->value(key));
    if (!text || text->trimmed().isEmpty())
        return std::nullopt;
    return text->trimmed();
}

NetworkDevice reachableDevice(const QString &id, const QString &name, const QDateTime &now)
{
    NetworkDevice device;
    device.id = id;
    device.name = name;
    device.lastUpdated = now;
    device.isActive = true;
    device.lastReachableAt = now;
    return device;
}

} // namespace

NetworkDevice deviceFromBonjour(const QString &serviceName, const std::optional<QMap<QString, QByteArray>> &txt,
                                const QString &host, int port, const QDateTime &now)
{
    const std::optional<QString> txtId = txtText(txt, QStringLiteral("id"));
    const std::optional<QString> txtName = txtText(txt, QStringLiteral("name"));
    const std::optional<PeerName> parsed = parseAdvertisedName(serviceName);
    // Id and name fall back separately: a TXT "id" without a "name" still takes the name from the
    // parsed service name.
    const QString id = txtId ? *txtId : parsed ? parsed->shortIdentity : serviceName;
    const QString name = txtName ? *txtName : parsed ? parsed->displayName : serviceName;
    NetworkDevice device = reachableDevice(id, displayName(name), now);
    device.host = host;
    device.port = port;
    if (const std::optional<QString> key = txtText(txt, TrustWire::publicKeyTxtKey))
        device.publicKey = decodePublicKey(*key);
    return device;
}

std::optional<NetworkDevice> deviceFromBle(const std::optional<QString> &advertisedName,
                                           const QString &peripheralIdentifier, const QString &localIdentity,
                                           const QDateTime &now)
{
    const QString name = advertisedName.value_or(QString()).trimmed();
    if (name.isEmpty())
        return std::nullopt;
    // A parsed name carries the peer's short identity, which is what lets this computer's own
    // advertisement be recognised and dropped.
    if (const std::optional<PeerName> parsed = parseAdvertisedName(name)) {
        NetworkDevice device = reachableDevice(parsed->shortIdentity, displayName(parsed->displayName), now);
        if (isLocalDevice(device, localIdentity))
            return std::nullopt;
        return device;
    }
    return reachableDevice(peripheralIdentifier.toUpper(), displayName(name), now);
}

bool isLocalDevice(const NetworkDevice &device, const QString &localIdentity)
{
    return shortIdentity(device.id) == shortIdentity(localIdentity);
}

bool shouldAdoptName(const NetworkDevice &stored, const QString &newName)
{
    const QString trimmed = newName.trimmed();
    if (trimmed.isEmpty())
        return false;
    // A placeholder name gives way to any non-blank one; a real name is kept only against a bare
    // id.
    if (stored.name == stored.id || stored.name == QLatin1String("Unknown") || stored.name == QLatin1String("Mac"))
        return true;
    return trimmed != stored.id;
}

// Key, pin and counter fields stay as stored. An inactive record without a reachable time leaves
// the earlier time in place.
void merge(NetworkDevice &stored, const NetworkDevice &newer, const QDateTime &now)
{
    if (shouldAdoptName(stored, newer.name))
        stored.name = newer.name;
    if (newer.host)
        stored.host = newer.host;
    if (newer.port)
        stored.port = newer.port;
    stored.lastUpdated = now;
    stored.isActive = newer.isActive;
    if (newer.isActive)
        stored.lastReachableAt = newer.lastReachableAt.value_or(now);
    else if (newer.lastReachableAt)
        stored.lastReachableAt = newer.lastReachableAt;
}

bool isSamePeer(const NetworkDevice &saved, const NetworkDevice &other)
{
    if (saved.id == other.id || shortIdentity(saved.id) == shortIdentity(other.id))
        return true;
    if (saved.name != other.name)
        return false;
    // From here the names match, which suffices only if the saved id carries no identity of its
    // own: it repeats the name, or it is a UUID saved without host and port.
    if (saved.id == saved.name)
        return true;
    if (saved.host || saved.port)
        return false;
    return isUuidText(saved.id);
}

} // namespace pellow
