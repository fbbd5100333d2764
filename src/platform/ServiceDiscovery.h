#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>

#include <optional>

namespace pellow {

// One resolution result of a browsed service.
struct ResolvedService {
    QString name;
    // The TXT record as a dictionary, or nothing when the service has none.
    std::optional<QMap<QString, QByteArray>> txt;
    // Numeric host texts in the order resolution gave them; an IPv6
    // link-local address carries its scope ("fe80::1%eth0").
    QStringList hosts;
    quint16 port = 0;
};

// DNS-SD publishing and browsing of one service type in the local domain.
// Signals arrive on the main thread.
class ServiceDiscovery : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    // Publishes (or republishes) a service; on a name collision the
    // implementation picks an alternative name and reports it in published().
    virtual void publish(const QString &name, quint16 port, const QMap<QString, QByteArray> &txt) = 0;
    virtual void unpublish() = 0;
    // Browses and resolves (5 s time-out per resolution) services of the type.
    virtual void startBrowsing() = 0;
    virtual void stopBrowsing() = 0;
    // Resolves a browsed service anew (its port or addresses may have
    // changed); serviceResolved() follows. False for a name not browsed.
    virtual bool resolveAgain(const QString &name) = 0;

Q_SIGNALS:
    void published(const QString &name);
    void publishFailed(const QString &error);
    void serviceFound(const QString &name);
    void serviceResolved(const pellow::ResolvedService &service);
    void serviceRemoved(const QString &name);
    // The discovery service itself is unavailable (no daemon, daemon gone).
    void unavailable(const QString &error);
};

} // namespace pellow
