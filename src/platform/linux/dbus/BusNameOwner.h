#pragma once

#include <QDBusConnection>
#include <QDBusServiceWatcher>
#include <QObject>

namespace pellow {

// Follows which connection owns a well-known bus name, without blocking, so
// that signals can be accepted from that service alone.
class BusNameOwner : public QObject {
    Q_OBJECT
public:
    BusNameOwner(const QDBusConnection &bus, const QString &name, QObject *parent = nullptr);

    const QString &name() const { return name_; }
    bool isPresent() const { return !owner_.isEmpty(); }
    // True when the message was sent by the current owner.
    bool isOwner(const QDBusMessage &message) const;

Q_SIGNALS:
    // The name has an owner: found at start, or a new one after a restart.
    void appeared();
    void vanished();
    // The first look found no owner (or no bus).
    void missingAtStart();

private:
    void apply(const QString &owner);

    QString name_;
    QString owner_;
    bool resolved_ = false;
    QDBusServiceWatcher watcher_;
};

} // namespace pellow
