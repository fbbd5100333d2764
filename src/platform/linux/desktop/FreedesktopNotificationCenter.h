#pragma once

#include "platform/NotificationCenter.h"

#include <QDBusConnection>
#include <QObject>

namespace pellow {

// Notifications through org.freedesktop.Notifications on the session bus.
// Linux asks no permission: a notification server on the bus (running or
// activatable) means authorized; with none the status is not determined and
// asking fails with an error that says the service is missing.
class FreedesktopNotificationCenter final : public QObject, public NotificationCenter {
    Q_OBJECT
public:
    explicit FreedesktopNotificationCenter(const QDBusConnection &sessionBus, QObject *parent = nullptr);

    void getAuthorizationStatus(std::function<void(AuthorizationStatus status)> completion) override;
    void requestAuthorization(std::function<void(bool granted, Error error)> completion) override;
    // Summary = title, empty body, the default message sound, Pellow's icon and
    // desktop entry; replaces no other notification.
    void post(const QString &title, std::function<void(Error error)> completion) override;

private:
    void findServer(std::function<void(bool present)> completion);

    QDBusConnection bus_;
};

} // namespace pellow
