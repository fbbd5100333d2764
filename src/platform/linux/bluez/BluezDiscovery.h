#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QVariantMap>

#include <optional>

namespace pellow::bluez {

// Discovery on the adapter as last asked for, one call at a time: the filter
// and StartDiscovery to scan, StopDiscovery to end; what is asked while a
// call is on its way follows its answer, so a stop and a start in a row
// really end one discovery and begin another.
class BluezDiscovery : public QObject {
    Q_OBJECT
public:
    explicit BluezDiscovery(const QDBusConnection &bus, QObject *parent = nullptr);

    void start(const QVariantMap &filter);
    void stop();
    // The adapter's path; a discovery ends with the adapter that ran it.
    void setAdapter(const QString &adapter);
    // The adapter stopped every discovery (powered off): nothing is running any more.
    void forget();

Q_SIGNALS:
    // A discovery asked for is running: bluetoothd answered StartDiscovery.
    void started();

private:
    void reconcile();
    QDBusMessage adapterCall(const QString &method) const;

    QDBusConnection bus_;
    QString adapter_;
    std::optional<QVariantMap> wanted_;
    std::optional<QVariantMap> running_;
    bool busy_ = false;
};

} // namespace pellow::bluez
