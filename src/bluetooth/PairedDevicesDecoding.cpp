/*
 * Turns a JSON array of objects into a device list: it parses the text, checks that the top level
 * is an array, then checks and copies one element after another. One bad element rejects the whole
 * list, so the caller gets all devices or an error, while an empty array is a success without
 * devices.
 */
#include "bluetooth/PairedDevicesDecoding.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace pellow {

DecodedPairedDevices decodePairedDevices(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return {{}, QStringLiteral("%1 at offset %2").arg(parseError.errorString()).arg(parseError.offset)};
    if (!document.isArray())
        return {{}, QStringLiteral("expected an array")};
    DecodedPairedDevices decoded;
    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        const QJsonObject object = array.at(i).toObject();
        const QJsonValue id = object.value(QLatin1String("id"));
        const QJsonValue name = object.value(QLatin1String("name"));
        const QJsonValue connected = object.value(QLatin1String("isConnected"));
        // toObject gives an empty object for any other type, so the lookups above do no harm. For
        // [5] the error names element 0.
        if (!array.at(i).isObject() || !id.isString() || !name.isString() || !connected.isBool())
            return {
                {},
                QStringLiteral("element %1 lacks a text \"id\", a text \"name\" or a boolean \"isConnected\"").arg(i)};
        decoded.devices.append({id.toString(), name.toString(), connected.toBool()});
    }
    return decoded;
}

} // namespace pellow
