// A resolved DNS-SD service as another host on the LAN publishes it: the
// TXT record in its wire form (length-prefixed strings), the service name,
// and the record Pellow makes of them. The first byte is the name's length.
#include "FuzzSupport.h"
#include "peer/PeerRecords.h"
#include "platform/linux/avahi/AvahiConversions.h"

#include <QDateTime>

#include <avahi-common/malloc.h>

using namespace pellow;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t nameLength = std::min<size_t>(data[0], size - 1);
    const QString serviceName = QString::fromUtf8(fuzz::bytes(data + 1, nameLength));
    const uint8_t *rdata = data + 1 + nameLength;
    const size_t rdataSize = size - 1 - nameLength;

    AvahiStringList *parsed = nullptr;
    if (avahi_string_list_parse(rdata, rdataSize, &parsed) < 0)
        return 0;
    const AvahiTxtRecord txt(parsed);
    const std::optional<QMap<QString, QByteArray>> dictionary = txtDictionary(txt.get());
    if (dictionary) {
        require(!dictionary->isEmpty());
        // What Pellow publishes it reads back the same.
        const AvahiTxtRecord again = txtRecord(*dictionary);
        require(txtDictionary(again.get()) == dictionary);
    }
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const NetworkDevice device = deviceFromBonjour(serviceName, dictionary, QStringLiteral("192.0.2.7"), 50123, now);
    require(device.host == QStringLiteral("192.0.2.7") && device.port == 50123);
    NetworkDevice stored = device;
    merge(stored, device, now);
    require(stored.id == device.id);
    return 0;
}
