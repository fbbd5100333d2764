#pragma once

#include <QString>

#include <optional>

namespace pellow {

enum class DeviceCommand { healthCheck, released, connected, pleaseRelease, operationSuccess, operationFailed };

QString commandText(DeviceCommand command);
// Exact, case-sensitive match with the six texts.
std::optional<DeviceCommand> commandFromText(const QString &text);

// What a sender receives for one request.
struct RequestOutcome {
    DeviceCommand reply = DeviceCommand::operationFailed;
    std::optional<QString> detail;

    bool operator==(const RequestOutcome &) const = default;
};

} // namespace pellow
