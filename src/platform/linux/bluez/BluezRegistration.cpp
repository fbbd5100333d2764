/*
 * Brings what bluetoothd has registered in line with what the owner wants. want() and setAdapter()
 * only record the new goal and call reconcile(), which takes the next step: unregister and
 * withdraw old objects, or export and register new ones. While a call is under way busy_ holds
 * back further steps, and its answer calls reconcile() again, so changes made in between are
 * picked up then.
 */
#include "platform/linux/bluez/BluezRegistration.h"

#include "platform/linux/bluez/BluezTypes.h"
#include "platform/linux/dbus/AsyncCall.h"

namespace pellow::bluez {

namespace {
// bluetoothd reads our objects before it answers.
constexpr int kRegisterTimeoutMs = 10000;
} // namespace

BluezRegistration::BluezRegistration(const QDBusConnection &bus, QString managerInterface, QString what,
                                     QObject *parent)
    : QObject(parent), bus_(bus), interface_(std::move(managerInterface)), what_(std::move(what))
{
}

BluezRegistration::~BluezRegistration()
{
    // Sent before the objects are withdrawn, and only if the adapter that holds the registration
    // is still the current one.
    if (exported_ && registered_ && registeredAt_ == adapter_)
        bus_.send(managerCall(QStringLiteral("Unregister") + what_, exported_->root()));
    if (exported_)
        exported_->withdraw();
}

void BluezRegistration::want(std::shared_ptr<BluezExportedObjects> objects)
{
    wanted_ = std::move(objects);
    refused_ = false;
    reconcile();
}

void BluezRegistration::setAdapter(const QString &adapter)
{
    if (adapter == adapter_)
        return;
    adapter_ = adapter;
    refused_ = false;
    reconcile();
}

QDBusMessage BluezRegistration::managerCall(const QString &method, const QString &path) const
{
    QDBusMessage call = QDBusMessage::createMethodCall(kService, adapter_, interface_, method);
    call << QVariant::fromValue(QDBusObjectPath(path));
    // Register methods take an options map after the path, here empty; Unregister methods take the
    // path alone. UnregisterApplication does not start with Register, so it gets no map.
    if (method.startsWith(QLatin1String("Register")))
        call << QVariantMap();
    return call;
}

void BluezRegistration::reconcile()
{
    if (busy_)
        return;
    // A registration made with an adapter that has gone went with it.
    if (registered_ && registeredAt_ != adapter_)
        registered_ = false;
    if (exported_ && exported_ != wanted_) {
        if (registered_) {
            busy_ = true;
            // The answer is not examined: after an error too, the old objects count as
            // unregistered and are withdrawn in the next round.
            callAsync(bus_, managerCall(QStringLiteral("Unregister") + what_, exported_->root()), this,
                      [this](const QDBusMessage &) {
                          busy_ = false;
                          registered_ = false;
                          reconcile();
                      });
            return;
        }
        exported_->withdraw();
        exported_.reset();
    }
    if (!wanted_ || registered_ || refused_ || adapter_.isEmpty())
        return;
    if (exported_ != wanted_) {
        exported_ = wanted_;
        if (!exported_->exportOn(bus_)) {
            refused_ = true;
            Q_EMIT answered(QStringLiteral("The objects could not be put on the bus"));
            return;
        }
    }
    busy_ = true;
    // The answer is judged by what was asked, not by the members, which may have changed
    // meanwhile. If hci0 accepts after adapter_ became hci1, registeredAt_ is hci0, and
    // reconcile() discards that registration and makes a new one on hci1.
    const std::shared_ptr<BluezExportedObjects> objects = exported_;
    const QString adapter = adapter_;
    callAsync(
        bus_, managerCall(QStringLiteral("Register") + what_, objects->root()), this,
        [this, objects, adapter](const QDBusMessage &reply) {
            busy_ = false;
            registered_ = !isError(reply);
            registeredAt_ = adapter;
            refused_ = isError(reply);
            // An answer for objects that have since been replaced is not reported.
            if (objects == wanted_)
                Q_EMIT answered(isError(reply) ? BleError(errorText(reply)) : BleError());
            reconcile();
        },
        kRegisterTimeoutMs);
}

} // namespace pellow::bluez
