#pragma once

#include <avahi-common/address.h>
#include <avahi-common/strlst.h>

#include <QByteArray>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace pellow {

struct AvahiStringListFree {
    void operator()(AvahiStringList *list) const { avahi_string_list_free(list); }
};
using AvahiTxtRecord = std::unique_ptr<AvahiStringList, AvahiStringListFree>;

// Numeric host text of a resolved address; an IPv6 link-local address only
// works with its scope, so it gets "%ifname" of the interface it came from.
QString hostText(const AvahiAddress &address, AvahiIfIndex interface);

// TXT strings "key=value" as a dictionary of raw values (a key without "="
// maps to an empty value); nothing when the record holds no key.
std::optional<QMap<QString, QByteArray>> txtDictionary(AvahiStringList *txt);

// The TXT record for a dictionary, keys in the dictionary's order.
AvahiTxtRecord txtRecord(const QMap<QString, QByteArray> &txt);

} // namespace pellow
