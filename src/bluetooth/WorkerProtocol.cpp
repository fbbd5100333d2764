#include "WorkerProtocol.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace pellow {

namespace {

const QString kConnect = QStringLiteral("connect");
const QString kListPaired = QStringLiteral("listPaired");
const QString kUnregister = QStringLiteral("unregister");

// QJsonDocument sorts members by name; the list needs its own order, so the
// writer is ours.
bool appendJsonString(QByteArray &out, const QString &text)
{
    if (!text.isValidUtf16())
        return false;
    QString escaped;
    escaped.reserve(text.size() + 2);
    escaped += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"': escaped += QLatin1String("\\\""); break;
        case '\\': escaped += QLatin1String("\\\\"); break;
        case '\n': escaped += QLatin1String("\\n"); break;
        case '\r': escaped += QLatin1String("\\r"); break;
        case '\t': escaped += QLatin1String("\\t"); break;
        default:
            if (c.unicode() < 0x20)
                escaped += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
            else
                escaped += c;
        }
    }
    escaped += QLatin1Char('"');
    out += escaped.toUtf8();
    return true;
}

} // namespace

QString commandText(BluetoothWorkerCommand command)
{
    switch (command) {
    case BluetoothWorkerCommand::connect: return kConnect;
    case BluetoothWorkerCommand::listPaired: return kListPaired;
    case BluetoothWorkerCommand::unregister: return kUnregister;
    }
    return {};
}

std::optional<BluetoothWorkerCommand> parseCommand(const QString &text)
{
    for (auto command : {BluetoothWorkerCommand::connect, BluetoothWorkerCommand::listPaired,
                         BluetoothWorkerCommand::unregister})
        if (text == commandText(command))
            return command;
    return std::nullopt;
}

std::optional<QByteArray> encodePairedDevices(const QList<PairedDevicePayload> &devices)
{
    QByteArray out("[");
    for (qsizetype i = 0; i < devices.size(); ++i) {
        const PairedDevicePayload &device = devices.at(i);
        out += i ? ",{\"id\":" : "{\"id\":";
        if (!appendJsonString(out, device.id))
            return std::nullopt;
        out += ",\"name\":";
        if (!appendJsonString(out, device.name))
            return std::nullopt;
        out += device.isConnected ? ",\"isConnected\":true}" : ",\"isConnected\":false}";
    }
    out += ']';
    return out;
}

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
        if (!array.at(i).isObject() || !id.isString() || !name.isString() || !connected.isBool())
            return {{}, QStringLiteral("element %1 lacks a text \"id\", a text \"name\" or a boolean \"isConnected\"").arg(i)};
        decoded.devices.append({id.toString(), name.toString(), connected.toBool()});
    }
    return decoded;
}

} // namespace pellow
