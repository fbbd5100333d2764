#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace pellow {

// One peer computer.
struct NetworkDevice {
    QString id;
    QString name;
    std::optional<QString> host;
    std::optional<int> port;
    QDateTime lastUpdated;
    bool isActive = false;
    std::optional<QDateTime> lastReachableAt;

    bool operator==(const NetworkDevice &) const = default;
};

} // namespace pellow
