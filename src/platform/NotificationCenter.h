#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace pellow {

// The platform's notification service: permission and delivery.
// Every completion runs once, on the main thread.
class NotificationCenter {
public:
    // The platform's codes; a value outside them is a status Pellow does not know.
    enum class AuthorizationStatus { notDetermined = 0, denied = 1, authorized = 2, provisional = 3, ephemeral = 4 };
    // The description of a failure, if there was one.
    using Error = std::optional<QString>;

    virtual ~NotificationCenter() = default;

    virtual void getAuthorizationStatus(std::function<void(AuthorizationStatus status)> completion) = 0;
    // Asks for permission to show alerts with sound.
    virtual void requestAuthorization(std::function<void(bool granted, Error error)> completion) = 0;
    // Shows a notification with this title and the default sound, at once.
    virtual void post(const QString &title, std::function<void(Error error)> completion) = 0;
};

} // namespace pellow
