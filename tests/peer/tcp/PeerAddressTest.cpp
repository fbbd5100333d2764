/*
 * Checks how peer addresses are read from text, written back, carried through socket addresses and
 * compared as hosts. The parsing table sends usable addresses through text and through a
 * sockaddr_storage and expects the same canonical spelling each time, while unusable text must
 * give a null address. The comparison table tries each pair in both directions. Some cases name
 * the interface "lo", so they depend on the loopback interface having that name.
 */
#include "peer/tcp/PeerAddress.h"
#include "support/CaseName.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/un.h>

#include <cstring>
#include <ostream>

using namespace pellow;

namespace {

// The index of the loopback interface as decimal text, looked up at run time because the number
// belongs to the machine. It makes a scope such as %1, which toString() must give back as %lo.
QString loopbackScope()
{
    return QString::number(if_nametoindex("lo"));
}

struct ParseCase {
    const char *name;
    QString text;
    // AF_UNSPEC: the text is no usable address.
    int family;
    // What toString() gives back; the text itself when empty.
    QString canonical = {};

    void PrintTo(const ParseCase &c, std::ostream *os) { *os << c.name; }
};

class PeerAddressParsing : public testing::TestWithParam<ParseCase> {};

// A null address has to be null in every respect: no text, and a socket address length of 0.
// Otherwise the canonical text must be stable, so reading it again gives the same text and the
// same host.
TEST_P(PeerAddressParsing, readsNumericAddressesOnlyAndRoundTrips)
{
    const ParseCase &c = GetParam();
    const PeerAddress address = PeerAddress::fromString(c.text);
    EXPECT_EQ(address.family(), c.family);
    EXPECT_EQ(address.isNull(), c.family == AF_UNSPEC);
    if (address.isNull()) {
        EXPECT_EQ(address.toString(), QString());
        sockaddr_storage storage;
        EXPECT_EQ(address.toSocketAddress(4242, storage), 0u);
        return;
    }
    const QString canonical = c.canonical.isEmpty() ? c.text : c.canonical;
    EXPECT_EQ(address.toString(), canonical);
    const PeerAddress again = PeerAddress::fromString(address.toString());
    EXPECT_EQ(again.toString(), canonical);
    EXPECT_TRUE(again.isSameHost(address));

    for (const std::uint16_t port : {std::uint16_t(1), std::uint16_t(51234), std::uint16_t(65535)}) {
        // Left uninitialised, so the family and port read back below can only come from
        // toSocketAddress().
        sockaddr_storage storage;
        // The length must fit the family, because connect() and bind() take it together with the
        // address.
        const socklen_t length = address.toSocketAddress(port, storage);
        EXPECT_EQ(length, c.family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6));
        EXPECT_EQ(storage.ss_family, c.family);
        // The port is stored in network byte order. If only one side swapped the bytes, 1 would
        // come back as 256 on a little-endian machine, whereas 65535 looks the same either way.
        EXPECT_EQ(PeerAddress::portOf(storage), port);
        const PeerAddress back = PeerAddress::fromSocketAddress(storage);
        EXPECT_EQ(back.family(), c.family);
        // For a link-local address this also shows that the scope survives the trip, as the
        // canonical text ends in %lo.
        EXPECT_EQ(back.toString(), canonical);
    }
}

// Host names are rejected without a lookup, and so are a scope on IPv4, an empty scope and an
// interface that does not exist. In embeddedNul the 12 characters go on after the NUL; a
// conversion to a C string would stop there and wrongly accept 192.0.2.8. In notLatin the last
// character is the Arabic-Indic digit eight, a digit in Unicode but not in an address. A mapped
// IPv4 address keeps its IPv6 family and spelling here.
INSTANTIATE_TEST_SUITE_P(Texts, PeerAddressParsing,
                         testing::Values(ParseCase{"ipv4", QStringLiteral("192.0.2.8"), AF_INET},
                                         ParseCase{"ipv4Loopback", QStringLiteral("127.0.0.1"), AF_INET},
                                         ParseCase{"ipv6", QStringLiteral("2001:db8::1"), AF_INET6},
                                         ParseCase{"ipv6Long", QStringLiteral("2001:0DB8:0:0:0:0:0:1"), AF_INET6,
                                                   QStringLiteral("2001:db8::1")},
                                         ParseCase{"ipv6Loopback", QStringLiteral("::1"), AF_INET6},
                                         ParseCase{"ipv4MappedIpv6", QStringLiteral("::ffff:192.0.2.8"), AF_INET6},
                                         ParseCase{"linkLocalNamedScope", QStringLiteral("fe80::1%lo"), AF_INET6},
                                         ParseCase{"linkLocalNumericScope",
                                                   QStringLiteral("fe80::1%") + loopbackScope(), AF_INET6,
                                                   QStringLiteral("fe80::1%lo")},
                                         ParseCase{"unknownInterface", QStringLiteral("fe80::1%nosuchif9"), AF_UNSPEC},
                                         ParseCase{"emptyScope", QStringLiteral("fe80::1%"), AF_UNSPEC},
                                         ParseCase{"scopeOnIpv4", QStringLiteral("192.0.2.8%lo"), AF_UNSPEC},
                                         ParseCase{"hostName", QStringLiteral("localhost"), AF_UNSPEC},
                                         ParseCase{"garbage", QStringLiteral("not an address"), AF_UNSPEC},
                                         ParseCase{"ipv4OutOfRange", QStringLiteral("192.0.2.256"), AF_UNSPEC},
                                         ParseCase{"ipv4Short", QStringLiteral("192.0.2"), AF_UNSPEC},
                                         ParseCase{"ipv6TwoGaps", QStringLiteral("2001::db8::1"), AF_UNSPEC},
                                         ParseCase{"leadingSpace", QStringLiteral(" 192.0.2.8"), AF_UNSPEC},
                                         ParseCase{"embeddedNul", QString::fromLatin1("192.0.2.8\0.9", 12), AF_UNSPEC},
                                         ParseCase{"notLatin", QString::fromUtf8("192.0.2.\u0668"), AF_UNSPEC},
                                         ParseCase{"empty", QString(), AF_UNSPEC}),
                         pellow::test::CaseName());

// Looks at the raw field, since the round trip through text would not show which number a
// connect() gets to see.
TEST(PeerAddress, keepsTheScopeInTheSocketAddress)
{
    sockaddr_storage storage;
    PeerAddress::fromString(QStringLiteral("fe80::1%lo")).toSocketAddress(80, storage);
    sockaddr_in6 v6;
    // Copied rather than cast, which avoids reading the storage through a pointer to another type.
    std::memcpy(&v6, &storage, sizeof v6);
    EXPECT_EQ(v6.sin6_scope_id, if_nametoindex("lo"));
}

// A Unix socket address holds a path instead of a host, so it must become a null address, just
// like a default-constructed one.
TEST(PeerAddress, takesNoOtherSocketFamily)
{
    sockaddr_storage storage{};
    sockaddr_un local{};
    local.sun_family = AF_UNIX;
    std::memcpy(&storage, &local, sizeof local);
    EXPECT_TRUE(PeerAddress::fromSocketAddress(storage).isNull());
    EXPECT_TRUE(PeerAddress().isNull());
}

// Two address texts and whether they mean the same host; an empty text becomes a null address.
struct SameHostCase {
    const char *name;
    QString a;
    QString b;
    bool same;
};

// GoogleTest finds this through the parameter's type and prints the case name for a failed case
// instead of the bytes of the struct.
void PrintTo(const SameHostCase &c, std::ostream *os)
{
    *os << c.name;
}

class PeerAddressSameHost : public testing::TestWithParam<SameHostCase> {};

// Asked in both directions, so a rule that handles a mapped or scoped address on one side only is
// caught.
TEST_P(PeerAddressSameHost, comparesBothWays)
{
    const SameHostCase &c = GetParam();
    const PeerAddress a = PeerAddress::fromString(c.a);
    const PeerAddress b = PeerAddress::fromString(c.b);
    EXPECT_EQ(a.isSameHost(b), c.same);
    EXPECT_EQ(b.isSameHost(a), c.same);
}

INSTANTIATE_TEST_SUITE_P(
    Pairs, PeerAddressSameHost,
    testing::Values(
        SameHostCase{"sameIpv4", QStringLiteral("192.0.2.8"), QStringLiteral("192.0.2.8"), true},
        SameHostCase{"mappedAndPlainIpv4", QStringLiteral("::ffff:192.0.2.8"), QStringLiteral("192.0.2.8"), true},
        SameHostCase{"mappedOtherIpv4", QStringLiteral("::ffff:192.0.2.9"), QStringLiteral("192.0.2.8"), false},
        SameHostCase{"compatibleIsNotMapped", QStringLiteral("::192.0.2.8"), QStringLiteral("192.0.2.8"), false},
        SameHostCase{"ipv6Spellings", QStringLiteral("2001:db8::1"), QStringLiteral("2001:DB8:0::1"), true},
        SameHostCase{"otherIpv6", QStringLiteral("2001:db8::1"), QStringLiteral("2001:db8::2"), false},
        SameHostCase{"otherIpv4", QStringLiteral("192.0.2.8"), QStringLiteral("192.0.2.9"), false},
        SameHostCase{"differentScopes", QStringLiteral("fe80::1%1"), QStringLiteral("fe80::1%2"), true},
        SameHostCase{"scopeAndNone", QStringLiteral("fe80::1%lo"), QStringLiteral("fe80::1"), true},
        SameHostCase{"scopedOtherHost", QStringLiteral("fe80::1%lo"), QStringLiteral("fe80::2%lo"), false},
        SameHostCase{"loopbacksOfEachFamily", QStringLiteral("::1"), QStringLiteral("127.0.0.1"), false},
        SameHostCase{"anyOfEachFamily", QStringLiteral("::"), QStringLiteral("0.0.0.0"), false},
        SameHostCase{"nullAndAddress", QString(), QStringLiteral("192.0.2.8"), false},
        SameHostCase{"nullAndNull", QString(), QString(), false}),
    pellow::test::CaseName());

} // namespace
