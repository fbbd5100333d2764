#pragma once

#include <QString>

#include <optional>

namespace pellow {

// What a peer name ("Pellow-3F9A0C-Studio") tells.
struct PeerName {
    QString shortIdentity;
    QString displayName;

    bool operator==(const PeerName &) const = default;
};

// Dashes removed, trimmed, upper-cased, first six characters.
QString shortIdentity(const QString &identity);
// "Pellow-" and the short identity: the published service's name.
QString serviceName(const QString &identity);
// The BLE local name: the service name, then "-" and as much of the display
// name (dashes turned into spaces) as fits in 28 characters.
QString advertisedName(const QString &identity, const QString &localName);
std::optional<PeerName> parseAdvertisedName(const QString &name);
// Trimmed, "Mac" when nothing is left.
QString displayName(const QString &text);
// 8-4-4-4-12 hexadecimal form.
bool isUuidText(const QString &text);

} // namespace pellow
