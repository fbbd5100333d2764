// What a BLE central or peripheral hands Pellow: a value written to the
// command characteristic or notified on the response one, and the local name
// of an advertisement. The first byte chooses which.
#include "FuzzSupport.h"
#include "peer/PeerRecords.h"
#include "peer/protocol/MessageCodec.h"
#include "peer/protocol/PeerNames.h"

#include <QDateTime>

using namespace pellow;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray value = fuzz::bytes(data + 1, size - 1);
    const std::optional<QString> text = decodeUtf8(value);
    if (data[0] % 2 == 0) {
        if (!text)
            return 0;
        const DecodedMessage request = decodeMessage(*text);
        if (request.command)
            require(decodeMessage(encodeMessage(*request.command, request.detail)).command == request.command);
        const RequestOutcome reply = outcomeFromReply(*text);
        require(!reply.detail || !reply.detail->isNull());
        return 0;
    }
    const QString local = QStringLiteral("AAAAAA11222233334444555566667777");
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const std::optional<NetworkDevice> device =
        deviceFromBle(text, QStringLiteral("/org/bluez/hci0/dev_AA_BB_CC_DD_EE_FF"), local, now);
    if (device) {
        require(!device->id.isEmpty());
        require(!isLocalDevice(*device, local));
        NetworkDevice stored = *device;
        merge(stored, *device, now);
        require(stored.id == device->id);
    }
    return 0;
}
