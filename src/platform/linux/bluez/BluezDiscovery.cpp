/*
 * Keeps BlueZ's discovery in step with what was last asked for. start() and stop() only record the
 * wish in wanted_; reconcile() compares it with running_ and makes one change at a time, and each
 * reply calls it again until the two agree.
 */
#include "platform/linux/bluez/BluezDiscovery.h"

#include "platform/linux/bluez/BluezErrorCodes.h"
#include "platform/linux/bluez/BluezTypes.h"
#include "platform/linux/dbus/AsyncCall.h"

namespace pellow::bluez {

BluezDiscovery::BluezDiscovery(const QDBusConnection &bus, QObject *parent) : QObject(parent), bus_(bus) {}

void BluezDiscovery::start(const QVariantMap &filter)
{
    wanted_ = filter;
    reconcile();
}

void BluezDiscovery::stop()
{
    wanted_.reset();
    reconcile();
}

void BluezDiscovery::setAdapter(const QString &adapter)
{
    if (adapter == adapter_)
        return;
    adapter_ = adapter;
    // What ran on the old adapter says nothing about the new one, so a wanted discovery is started
    // afresh there.
    running_.reset();
    reconcile();
}

void BluezDiscovery::forget()
{
    wanted_.reset();
    running_.reset();
}

QDBusMessage BluezDiscovery::adapterCall(const QString &method) const
{
    return QDBusMessage::createMethodCall(kService, adapter_, kAdapterInterface, method);
}

void BluezDiscovery::reconcile()
{
    if (busy_ || adapter_.isEmpty() || running_ == wanted_)
        return;
    busy_ = true;
    const QString adapter = adapter_;
    // A changed filter also comes through here: the old discovery is stopped, then the reply's
    // reconcile() starts the new one.
    if (running_) {
        callAsync(bus_, adapterCall(QStringLiteral("StopDiscovery")), this, [this, adapter](const QDBusMessage &) {
            busy_ = false;
            // A late reply for a former adapter must not alter the state of the current one.
            if (adapter == adapter_)
                running_.reset();
            reconcile();
        });
        return;
    }
    // Has a value here: running_ is empty and differs from wanted_.
    const QVariantMap filter = *wanted_;
    QDBusMessage setFilter = adapterCall(QStringLiteral("SetDiscoveryFilter"));
    setFilter << filter;
    // The answer to the filter is not awaited: the start right behind it is answered after it.
    bus_.send(setFilter);
    callAsync(bus_, adapterCall(QStringLiteral("StartDiscovery")), this,
              [this, adapter, filter](const QDBusMessage &reply) {
                  busy_ = false;
                  const bool running = !isError(reply) || reply.errorName() == error::inProgress;
                  if (adapter == adapter_ && running)
                      running_ = filter;
                  if (running && running_ == wanted_)
                      Q_EMIT started();
                  // A refused start is not repeated until asked again.
                  if (!running)
                      wanted_.reset();
                  reconcile();
              });
}

} // namespace pellow::bluez
