/*
 * Checks in memory, with no daemon, how Avahi's C types turn into Qt values and back. An address
 * and an interface index become host text, and TXT records travel from a map to Avahi's string
 * list and back to an optional map.
 */
#include "platform/linux/avahi/AvahiConversions.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <net/if.h>

namespace pellow {
namespace {

// Uses EXPECT because ASSERT cannot be used in a function that returns a value; the failure
// message names the text.
AvahiAddress address(const char *text)
{
    AvahiAddress a{};
    EXPECT_TRUE(avahi_address_parse(text, AVAHI_PROTO_UNSPEC, &a)) << text;
    return a;
}

TEST(AvahiConversionsTest, HostTextIsNumericAndLinkLocalCarriesItsScope)
{
    const int loopback = int(if_nametoindex("lo"));
    ASSERT_GT(loopback, 0);
    struct Case {
        const char *address;
        int interface;
        QString host;
    };
    for (const Case &c : {
             // IPv6 link-local is fe80::/10, which runs up to febf, so febf::1 gets a scope and
             // fec0::1 does not. The IPv4 link-local address stays without one.
             Case{"169.254.10.1", loopback, QStringLiteral("169.254.10.1")},
             Case{"2001:db8::1", loopback, QStringLiteral("2001:db8::1")},
             Case{"fe80::1", loopback, QStringLiteral("fe80::1%lo")},
             Case{"febf::1", loopback, QStringLiteral("febf::1%lo")},
             Case{"fec0::1", loopback, QStringLiteral("fec0::1")},
             // An interface that is gone by now still names its scope.
             Case{"fe80::1", 999999, QStringLiteral("fe80::1%999999")},
         }) {
        SCOPED_TRACE(c.address);
        EXPECT_EQ(hostText(address(c.address), c.interface), c.host);
    }
}

TEST(AvahiConversionsTest, TxtRecordCarriesRawBytesBothWays)
{
    const QMap<QString, QByteArray> txt{
        {QStringLiteral("id"), "ABC123"},
        {QStringLiteral("name"), QByteArray("Desk\xff\x00=Mac", 10)},
        {QStringLiteral("empty"), QByteArray()},
    };
    // The explicit length of 10 keeps the bytes after the zero byte in the name value. Its '='
    // must survive too, so only the first '=' of a string may separate key and value.
    const AvahiTxtRecord record = txtRecord(txt);
    EXPECT_EQ(avahi_string_list_length(record.get()), 3u);
    EXPECT_EQ(txtDictionary(record.get()), txt);
}

TEST(AvahiConversionsTest, TxtStringsWithoutValueOrKey)
{
    AvahiStringList *list = avahi_string_list_new("flag", "", "=orphan", nullptr);
    const auto dictionary = txtDictionary(list);
    // The list is freed before the result is read, so the dictionary must own its bytes.
    avahi_string_list_free(list);
    ASSERT_TRUE(dictionary);
    EXPECT_EQ(*dictionary, (QMap<QString, QByteArray>{{QStringLiteral("flag"), QByteArray()}}));

    // No list, or one holding just an empty string, gives no dictionary at all, which differs from
    // an empty one.
    EXPECT_FALSE(txtDictionary(nullptr).has_value());
    AvahiStringList *empty = avahi_string_list_new("", nullptr);
    EXPECT_FALSE(txtDictionary(empty).has_value());
    avahi_string_list_free(empty);
}

} // namespace
} // namespace pellow
