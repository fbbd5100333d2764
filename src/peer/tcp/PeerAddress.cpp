/*
 * Converts numeric IP addresses between text, socket address structures and one internal form:
 * family, sixteen bytes in network order and scope. Input that cannot be converted gives a null
 * address, so callers test isNull() or a length of 0 instead of handling errors. isSameHost()
 * compares through unmapped(), which lets an IPv4 peer seen on an IPv6 socket match its plain IPv4
 * address.
 */
#include "peer/tcp/PeerAddress.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace pellow {

namespace {

// An interface by name or by number; 0 when there is none such.
std::uint32_t scopeIdOf(const QByteArray &scope)
{
    // Digits are taken as the index without checking that such an interface exists; other text is
    // looked up as a name. "%0" and an empty scope both give 0, which fromString() rejects.
    bool isNumber = false;
    const uint number = scope.toUInt(&isNumber);
    if (isNumber)
        return number;
    return if_nametoindex(scope.constData());
}

constexpr std::uint8_t v4MappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};

} // namespace

PeerAddress PeerAddress::fromString(const QString &text)
{
    const QByteArray latin = text.toLatin1();
    // inet_pton() stops at a NUL, so text with more behind one would otherwise pass as a valid
    // address.
    if (latin.size() != text.size() || latin.contains('\0'))
        return {};
    PeerAddress address;
    // Fills the first four bytes only. The other twelve stay zero, which isSameHost() relies on
    // when it compares all sixteen.
    if (inet_pton(AF_INET, latin.constData(), address.bytes_.data()) == 1) {
        address.family_ = AF_INET;
        return address;
    }
    const qsizetype percent = latin.indexOf('%');
    // inet_pton() knows no scopes, so "fe80::1%eth0" is parsed as "fe80::1" and the scope "eth0"
    // resolved separately.
    const QByteArray host = percent < 0 ? latin : latin.left(percent);
    if (inet_pton(AF_INET6, host.constData(), address.bytes_.data()) != 1)
        return {};
    if (percent >= 0) {
        address.scopeId_ = scopeIdOf(latin.mid(percent + 1));
        if (address.scopeId_ == 0)
            return {};
    }
    address.family_ = AF_INET6;
    return address;
}

PeerAddress PeerAddress::fromSocketAddress(const sockaddr_storage &storage)
{
    PeerAddress address;
    if (storage.ss_family == AF_INET) {
        sockaddr_in v4;
        // Copied rather than cast, as reading the storage through another structure type would
        // break the aliasing rules.
        std::memcpy(&v4, &storage, sizeof v4);
        std::memcpy(address.bytes_.data(), &v4.sin_addr, sizeof v4.sin_addr);
    } else if (storage.ss_family == AF_INET6) {
        sockaddr_in6 v6;
        std::memcpy(&v6, &storage, sizeof v6);
        std::memcpy(address.bytes_.data(), &v6.sin6_addr, sizeof v6.sin6_addr);
        address.scopeId_ = v6.sin6_scope_id;
    } else {
        return {};
    }
    address.family_ = storage.ss_family;
    return address;
}

std::uint16_t PeerAddress::portOf(const sockaddr_storage &storage)
{
    // Where both families keep it.
    in_port_t port = 0;
    static_assert(offsetof(sockaddr_in, sin_port) == offsetof(sockaddr_in6, sin6_port));
    std::memcpy(&port, reinterpret_cast<const char *>(&storage) + offsetof(sockaddr_in, sin_port), sizeof port);
    // Stored in network order: the bytes 0x1f 0x90 give port 8080.
    return ntohs(port);
}

QString PeerAddress::toString() const
{
    if (isNull())
        return {};
    char text[INET6_ADDRSTRLEN + 1 + IF_NAMESIZE] = {};
    inet_ntop(family_, bytes_.data(), text, INET6_ADDRSTRLEN);
    QString result = QString::fromLatin1(text);
    if (scopeId_ != 0) {
        char name[IF_NAMESIZE] = {};
        // The number stands in when the interface has no name any more; fromString() reads both
        // forms.
        result +=
            QLatin1Char('%') + (if_indextoname(scopeId_, name) ? QString::fromLatin1(name) : QString::number(scopeId_));
    }
    return result;
}

socklen_t PeerAddress::toSocketAddress(std::uint16_t port, sockaddr_storage &out) const
{
    out = {};
    if (family_ == AF_INET) {
        sockaddr_in v4{};
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        std::memcpy(&v4.sin_addr, bytes_.data(), sizeof v4.sin_addr);
        std::memcpy(&out, &v4, sizeof v4);
        return sizeof v4;
    }
    if (family_ == AF_INET6) {
        sockaddr_in6 v6{};
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        std::memcpy(&v6.sin6_addr, bytes_.data(), sizeof v6.sin6_addr);
        v6.sin6_scope_id = scopeId_;
        std::memcpy(&out, &v6, sizeof v6);
        return sizeof v6;
    }
    return 0;
}

PeerAddress PeerAddress::unmapped() const
{
    if (family_ != AF_INET6 || !std::equal(std::begin(v4MappedPrefix), std::end(v4MappedPrefix), bytes_.begin()))
        return *this;
    PeerAddress v4;
    v4.family_ = AF_INET;
    std::copy_n(bytes_.begin() + 12, 4, v4.bytes_.begin());
    return v4;
}

bool PeerAddress::isSameHost(const PeerAddress &other) const
{
    const PeerAddress a = unmapped();
    const PeerAddress b = other.unmapped();
    return !a.isNull() && a.family_ == b.family_ && a.bytes_ == b.bytes_;
}

} // namespace pellow
