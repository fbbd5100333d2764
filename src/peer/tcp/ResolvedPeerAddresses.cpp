/*
 * Remembers, for each service name, the id of its record and the distinct addresses found for it.
 * isAddressOf() searches the services whose id matches the peer, so removing a service also ends
 * the recognition of its addresses.
 */
#include "peer/tcp/ResolvedPeerAddresses.h"

#include "peer/protocol/PeerNames.h"

#include <algorithm>

namespace pellow {

void ResolvedPeerAddresses::add(const QString &serviceName, const QString &id, const QStringList &hosts)
{
    // Creates the entry on first use. A later resolution replaces the id but keeps the addresses.
    Service &service = services_[serviceName];
    service.id = id;
    for (const QString &host : hosts) {
        const PeerAddress address = PeerAddress::fromString(host);
        if (address.isNull())
            continue;
        // Scopes are not compared: of fe80::1%eth0 and fe80::1%eth1 only the first is kept.
        const bool known = std::any_of(service.addresses.begin(), service.addresses.end(),
                                       [&address](const PeerAddress &a) { return a.isSameHost(address); });
        if (!known)
            service.addresses.append(address);
    }
}

std::optional<QString> ResolvedPeerAddresses::remove(const QString &serviceName)
{
    const auto it = services_.constFind(serviceName);
    if (it == services_.constEnd())
        return std::nullopt;
    // Copied first, because erase() destroys the entry.
    const QString id = it->id;
    services_.erase(it);
    return id;
}

bool ResolvedPeerAddresses::isAddressOf(const QString &peerId, const PeerAddress &address) const
{
    const QString wantedShort = shortIdentity(peerId);
    for (const Service &service : services_) {
        // Several services can match one peer, so a match without this address does not end the
        // search.
        if (service.id != peerId && shortIdentity(service.id) != wantedShort)
            continue;
        for (const PeerAddress &known : service.addresses)
            if (known.isSameHost(address))
                return true;
    }
    return false;
}

} // namespace pellow
