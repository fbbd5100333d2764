/*
 * Converts between avahi's C structures and Qt values: resolved addresses to host texts, and TXT
 * records to dictionaries and back.
 */
#include "platform/linux/avahi/AvahiConversions.h"

#include <avahi-common/malloc.h>

#include <net/if.h>

namespace pellow {

namespace {

bool isLinkLocal(const AvahiAddress &address)
{
    const uint8_t *bytes = address.data.ipv6.address;
    // Tests the ten-bit prefix fe80::/10: a second byte of 0x80 to 0xbf passes, while 0xc0 masks
    // to 0xc0 and fails.
    return address.proto == AVAHI_PROTO_INET6 && bytes[0] == 0xfe && (bytes[1] & 0xc0) == 0x80;
}

QString scope(AvahiIfIndex interface)
{
    char name[IF_NAMESIZE];
    // An interface that has gone since the answer has no name, so its index is used, as in
    // fe80::1%3.
    if (interface > 0 && if_indextoname(unsigned(interface), name))
        return QString::fromLocal8Bit(name);
    return QString::number(interface);
}

} // namespace

QString hostText(const AvahiAddress &address, AvahiIfIndex interface)
{
    char text[AVAHI_ADDRESS_STR_MAX];
    if (!avahi_address_snprint(text, sizeof text, &address))
        return {};
    QString host = QString::fromLatin1(text);
    if (isLinkLocal(address))
        host += QLatin1Char('%') + scope(interface);
    return host;
}

std::optional<QMap<QString, QByteArray>> txtDictionary(AvahiStringList *txt)
{
    QMap<QString, QByteArray> dictionary;
    for (AvahiStringList *item = txt; item; item = avahi_string_list_get_next(item)) {
        char *key = nullptr;
        char *value = nullptr;
        size_t size = 0;
        // On success avahi allocates the key and the value, which must go back through avahi_free
        // below.
        if (avahi_string_list_get_pair(item, &key, &value, &size) < 0)
            continue;
        // An empty TXT string gives an empty key and is skipped. The explicit size keeps values
        // with zero bytes whole.
        if (*key)
            dictionary.insert(QString::fromUtf8(key), value ? QByteArray(value, qsizetype(size)) : QByteArray());
        avahi_free(key);
        avahi_free(value);
    }
    if (dictionary.isEmpty())
        return std::nullopt;
    return dictionary;
}

AvahiTxtRecord txtRecord(const QMap<QString, QByteArray> &txt)
{
    AvahiStringList *list = nullptr;
    // Keys a, b build the list b, a, which the reversal below puts back in order. An empty
    // dictionary gives a null record.
    for (auto it = txt.cbegin(); it != txt.cend(); ++it) {
        const QByteArray key = it.key().toUtf8();
        list = avahi_string_list_add_pair_arbitrary(list, key.constData(),
                                                    reinterpret_cast<const uint8_t *>(it.value().constData()),
                                                    size_t(it.value().size()));
    }
    // Adding prepends.
    return AvahiTxtRecord(avahi_string_list_reverse(list));
}

} // namespace pellow
