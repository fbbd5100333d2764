#pragma once

#include <QString>

#include <sys/socket.h>

#include <array>
#include <cstdint>

namespace pellow {

// A numeric IPv4 or IPv6 address, with the interface of an IPv6 scope.
// Default-constructed it is null: no address.
class PeerAddress {
public:
    PeerAddress() = default;

    // "192.0.2.8", "2001:db8::1", "fe80::1%eth0" or "fe80::1%2"; null for
    // anything else (host names are never looked up).
    static PeerAddress fromString(const QString &text);
    // The address part of an AF_INET or AF_INET6 socket address; null for others.
    static PeerAddress fromSocketAddress(const sockaddr_storage &address);
    // The port of an AF_INET or AF_INET6 socket address.
    static std::uint16_t portOf(const sockaddr_storage &address);

    bool isNull() const { return family_ == AF_UNSPEC; }
    // AF_INET, AF_INET6, or AF_UNSPEC when null.
    int family() const { return family_; }
    // The numeric text, with "%" and the interface name for a scope.
    QString toString() const;
    // The socket address of this address and port; its length, 0 when null.
    socklen_t toSocketAddress(std::uint16_t port, sockaddr_storage &out) const;
    // Same host: an IPv4-mapped IPv6 address counts as its IPv4 address;
    // the scope is not compared. A null address is the same as none.
    bool isSameHost(const PeerAddress &other) const;

private:
    // The IPv4 address of an IPv4 or IPv4-mapped IPv6 address, else itself.
    PeerAddress unmapped() const;

    int family_ = AF_UNSPEC;
    // Network order; an IPv4 address uses the first four bytes.
    std::array<std::uint8_t, 16> bytes_{};
    std::uint32_t scopeId_ = 0;
};

} // namespace pellow
