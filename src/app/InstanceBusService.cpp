/*
 * Puts the running instance on the session bus and passes each method call to the handler as one
 * of InstanceChannel's command names. The constructor exports the object before it asks for the
 * name, so the object is in place when the name is granted. ShowPopover, Switch and Release drop
 * the handler's answer; Status returns it as text.
 */
#include "app/InstanceBusService.h"

#include "app/InstanceChannel.h"
#include "core/Log.h"
#include "platform/linux/dbus/AsyncCall.h"

namespace pellow {

namespace {

// org.freedesktop.DBus.RequestName: fail rather than wait in the queue.
constexpr uint kDoNotQueue = 4;
constexpr uint kPrimaryOwner = 1;

} // namespace

InstanceBusService::InstanceBusService(const QDBusConnection &bus, const QString &name, const QString &path,
                                       Handler handler)
    : bus_(bus), name_(name), path_(path), handler_(std::move(handler))
{
    bus_.registerObject(path_, this, QDBusConnection::ExportScriptableSlots);
    QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                                       QStringLiteral("org.freedesktop.DBus"), QStringLiteral("RequestName"));
    call << name_ << kDoNotQueue;
    callAsync(bus_, call, this, [this](const QDBusMessage &reply) {
        // A name that is taken comes back as an ordinary reply with another number, not as an
        // error, so both have to be checked. Either way the failure is only logged and the object
        // stays exported.
        if (isError(reply) || reply.arguments().value(0).toUInt() != kPrimaryOwner)
            log::error(log::AppDelegate, "Session bus name %{public}s not available: %{public}s", name_,
                       isError(reply) ? errorText(reply) : QStringLiteral("owned by another process"));
    });
}

InstanceBusService::~InstanceBusService()
{
    bus_.unregisterObject(path_);
}

void InstanceBusService::ShowPopover()
{
    handler_(InstanceChannel::kShowPopover);
}

void InstanceBusService::Switch()
{
    handler_(InstanceChannel::kSwitch);
}

void InstanceBusService::Release()
{
    handler_(InstanceChannel::kRelease);
}

QString InstanceBusService::Status()
{
    return QString::fromUtf8(handler_(InstanceChannel::kStatus));
}

} // namespace pellow
