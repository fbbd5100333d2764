#pragma once

#include <QByteArray>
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
    // The peer's Ed25519 public key (32 bytes): published by a discovered
    // peer, pinned in the saved one; nothing for a plain peer.
    std::optional<QByteArray> publicKey = std::nullopt;
    // When the saved peer's key was pinned, and whether that was at its first
    // answer that carried one rather than when the user added it.
    std::optional<QDateTime> keyPinnedAt = std::nullopt;
    bool keyPinnedAtFirstAnswer = false;
    // The highest request counter accepted from the keyed peer.
    quint64 lastCounter = 0;

    bool isKeyed() const { return publicKey && keyPinnedAt; }

    bool operator==(const NetworkDevice &) const = default;
};

} // namespace pellow
