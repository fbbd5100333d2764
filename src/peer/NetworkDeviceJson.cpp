/*
 * Turns the list of peers into a JSON array and back. Writing leaves out optional values that are
 * unset; reading treats a missing and a null optional key alike. readDevice() reports trouble
 * through problem, which keeps the first finding, and decodeNetworkDevices() then gives up the
 * whole list with that text, so no half-read device gets out. Dates travel as seconds from the
 * reference date and are bounded on reading.
 */
#include "peer/NetworkDeviceJson.h"

#include "peer/trust/TrustWire.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace pellow {

namespace {

// 2001-01-01 00:00:00 UTC in milliseconds since the Unix epoch.
constexpr qint64 kReferenceDateMSecs = 978307200000;
// Dates further than this from the reference date (about 3,000 years) are damage.
constexpr double kMaxDateSeconds = 1e11;
// JSON numbers hold integers exactly up to 2^53.
constexpr double kMaxExactCounter = 9007199254740992.0;

namespace Key {
// These spellings are the stored format: with a changed one, lists saved before lose the value or
// fail to load.
const QString id = QStringLiteral("id");
const QString name = QStringLiteral("name");
const QString host = QStringLiteral("host");
const QString port = QStringLiteral("port");
const QString lastUpdated = QStringLiteral("lastUpdated");
const QString isActive = QStringLiteral("isActive");
const QString lastReachableAt = QStringLiteral("lastReachableAt");
// Added with keyed peers; a reader that does not know them passes them over.
const QString publicKey = QStringLiteral("publicKey");
const QString keyPinnedAt = QStringLiteral("keyPinnedAt");
const QString keyPinnedAtFirstAnswer = QStringLiteral("keyPinnedAtFirstAnswer");
const QString lastCounter = QStringLiteral("lastCounter");
} // namespace Key

double toReferenceSeconds(const QDateTime &date)
{
    // One and a half seconds after the reference date gives 1.5; the milliseconds live in the
    // fraction.
    return double(date.toMSecsSinceEpoch() - kReferenceDateMSecs) / 1000.0;
}

QDateTime fromReferenceSeconds(double seconds)
{
    // Rounded, not cut, since many fractions are not exact in a double; 1.5 gives 978307201500.
    // The caller keeps seconds within kMaxDateSeconds, so the product fits a qint64.
    return QDateTime::fromMSecsSinceEpoch(kReferenceDateMSecs + qint64(std::llround(seconds * 1000.0)), Qt::UTC);
}

// Reads one record; fills `problem` when a key is missing or of the wrong type.
NetworkDevice readDevice(const QJsonObject &object, QString &problem)
{
    NetworkDevice device;
    auto fail = [&problem](const QString &key, const char *what) {
        // The first problem stands; later ones, often its results, do not replace it.
        if (problem.isEmpty())
            problem = QStringLiteral("key \"%1\" %2").arg(key, QLatin1String(what));
    };
    auto required = [&](const QString &key) {
        const QJsonValue value = object.value(key);
        if (value.isUndefined() || value.isNull())
            fail(key, "is missing");
        return value;
    };
    auto present = [&](const QString &key) {
        const QJsonValue value = object.value(key);
        return !value.isUndefined() && !value.isNull();
    };
    auto date = [&](const QString &key, const QJsonValue &value) {
        // Written as a negated <= so that a NaN fails too.
        if (!value.isDouble() || !(std::abs(value.toDouble()) <= kMaxDateSeconds)) {
            fail(key, "is no date");
            return QDateTime();
        }
        return fromReferenceSeconds(value.toDouble());
    };

    const QJsonValue id = required(Key::id);
    const QJsonValue name = required(Key::name);
    const QJsonValue lastUpdated = required(Key::lastUpdated);
    const QJsonValue isActive = required(Key::isActive);
    // Without one of these four keys the record is lost already, so the type checks are skipped.
    if (!problem.isEmpty())
        return device;
    if (!id.isString())
        fail(Key::id, "is no text");
    if (!name.isString())
        fail(Key::name, "is no text");
    if (!isActive.isBool())
        fail(Key::isActive, "is no boolean");
    // Fields are filled even after a fail(): the caller drops the device when problem is set.
    device.id = id.toString();
    device.name = name.toString();
    device.isActive = isActive.toBool();
    device.lastUpdated = date(Key::lastUpdated, lastUpdated);
    if (present(Key::host)) {
        if (!object.value(Key::host).isString())
            fail(Key::host, "is no text");
        device.host = object.value(Key::host).toString();
    }
    if (present(Key::port)) {
        // A value that is no number becomes -1 and fails below, as do 80.5 and 70000; 0 passes.
        const double port = object.value(Key::port).toDouble(-1);
        if (port != std::floor(port) || port < 0 || port > 65535)
            fail(Key::port, "is no port number");
        device.port = int(port);
    }
    if (present(Key::lastReachableAt))
        device.lastReachableAt = date(Key::lastReachableAt, object.value(Key::lastReachableAt));
    if (present(Key::publicKey)) {
        device.publicKey = decodePublicKey(object.value(Key::publicKey).toString());
        // An unreadable key fails the record; left empty it would turn a keyed peer into a plain
        // one.
        if (!device.publicKey)
            fail(Key::publicKey, "is no public key");
    }
    if (present(Key::keyPinnedAt))
        device.keyPinnedAt = date(Key::keyPinnedAt, object.value(Key::keyPinnedAt));
    // Missing or not a boolean reads as false, with no problem reported.
    device.keyPinnedAtFirstAnswer = object.value(Key::keyPinnedAtFirstAnswer).toBool(false);
    if (present(Key::lastCounter)) {
        const double counter = object.value(Key::lastCounter).toDouble(-1);
        // Beyond 2^53 neighbouring integers merge in a double, so such a counter could be off by
        // one.
        if (counter != std::floor(counter) || counter < 0 || counter > kMaxExactCounter)
            fail(Key::lastCounter, "is no counter");
        device.lastCounter = quint64(counter);
    }
    return device;
}

} // namespace

QByteArray encodeNetworkDevices(const QList<NetworkDevice> &devices)
{
    QJsonArray array;
    for (const NetworkDevice &device : devices) {
        QJsonObject object{
            {Key::id, device.id},
            {Key::name, device.name},
            {Key::lastUpdated, toReferenceSeconds(device.lastUpdated)},
            {Key::isActive, device.isActive},
        };
        if (device.host)
            object.insert(Key::host, *device.host);
        if (device.port)
            object.insert(Key::port, *device.port);
        if (device.lastReachableAt)
            object.insert(Key::lastReachableAt, toReferenceSeconds(*device.lastReachableAt));
        if (device.publicKey)
            object.insert(Key::publicKey, encodePublicKey(*device.publicKey));
        // The flag says how the key was pinned, so it is written only beside keyPinnedAt.
        if (device.keyPinnedAt) {
            object.insert(Key::keyPinnedAt, toReferenceSeconds(*device.keyPinnedAt));
            object.insert(Key::keyPinnedAtFirstAnswer, device.keyPinnedAtFirstAnswer);
        }
        // Zero is the default of the field, so leaving the key out reads back the same.
        if (device.lastCounter > 0)
            object.insert(Key::lastCounter, double(device.lastCounter));
        array.append(object);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

std::variant<QList<NetworkDevice>, QString> decodeNetworkDevices(const QByteArray &json)
{
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return parseError.errorString();
    if (!document.isArray())
        return QStringLiteral("the stored value is no list");
    // An empty array gives an empty list, which is no error.
    QList<NetworkDevice> devices;
    const QJsonArray array = document.array();
    for (qsizetype i = 0; i < array.size(); ++i) {
        if (!array.at(i).isObject())
            return QStringLiteral("entry %1 is no object").arg(i);
        QString problem;
        devices.append(readDevice(array.at(i).toObject(), problem));
        // Entries count from 0: a port of 70000 in the second one gives: entry 1: key "port" is no
        // port number.
        if (!problem.isEmpty())
            return QStringLiteral("entry %1: %2").arg(i).arg(problem);
    }
    return devices;
}

} // namespace pellow
