#pragma once

#include "peer/tcp/PeerAddress.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pellow {

// Every address that resolution gave for each browsed service, with the id of
// the record made from it: what tells the saved peer's connections apart.
class ResolvedPeerAddresses {
public:
    // Adds a resolution of the service (addresses accumulate across resolutions).
    void add(const QString &serviceName, const QString &id, const QStringList &hosts);
    // Forgets the service; the id of its record, if it had one.
    std::optional<QString> remove(const QString &serviceName);
    // Whether the address belongs to a service whose record is the peer with this id.
    bool isAddressOf(const QString &peerId, const PeerAddress &address) const;

private:
    struct Service {
        QString id;
        QList<PeerAddress> addresses;
    };
    QHash<QString, Service> services_;
};

} // namespace pellow
