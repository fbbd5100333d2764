/*
 * Keeps preferences in two maps, stored values and registered defaults, and writes the stored one
 * to a JSON file. Construction reads the file, moves it aside if it can't be parsed, and otherwise
 * checks the types of the known keys. Reads take the stored value before the default, under the
 * mutex. Changes to stored values update the map and the file under that same mutex, and the
 * change signal goes out only after it is released, so a slot may read or write the store again.
 * After the domain is removed, saving is refused.
 */
#include "core/Preferences.h"

#include "core/AtomicFile.h"
#include "core/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>

namespace pellow {

namespace {

// Raw data has no JSON type of its own: it is kept as {"$data": base64}.
const QString kDataTag = QStringLiteral("$data");

// Works down through maps and lists, so raw data inside them is tagged too. fromJson reverses it,
// though a value may come back as another type of the same family.
QJsonValue toJson(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // JSON has one number type, so whole numbers are exact only up to 2^53.
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QStringList:
        return QJsonArray::fromStringList(value.toStringList());
    case QMetaType::QByteArray:
        return QJsonObject{{kDataTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QVariantMap: {
        QJsonObject object;
        const QVariantMap map = value.toMap();
        for (auto it = map.begin(); it != map.end(); ++it)
            object.insert(it.key(), toJson(it.value()));
        return object;
    }
    case QMetaType::QVariantList: {
        QJsonArray array;
        for (const QVariant &v : value.toList())
            array.append(toJson(v));
        return array;
    }
    default:
        return QJsonValue::fromVariant(value);
    }
}

QVariant fromJson(const QJsonValue &value)
{
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        // An array of nothing but texts comes back as a QStringList, the type that stringListValue
        // and wrongType look for. ["a", 1] stays a QVariantList, while an empty array keeps this
        // true and becomes an empty QStringList.
        bool allText = true;
        QVariantList items;
        for (const QJsonValue &v : array) {
            allText = allText && v.isString();
            items.append(fromJson(v));
        }
        if (allText) {
            QStringList texts;
            for (const QJsonValue &v : array)
                texts.append(v.toString());
            return texts;
        }
        return items;
    }
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        // Only an object whose single member is the tag with a text counts as raw data; with a
        // second member it is read as an ordinary map.
        if (object.size() == 1 && object.contains(kDataTag) && object.value(kDataTag).isString())
            return QByteArray::fromBase64(object.value(kDataTag).toString().toLatin1());
        QVariantMap map;
        for (auto it = object.begin(); it != object.end(); ++it)
            map.insert(it.key(), fromJson(it.value()));
        return map;
    }
    return value.toVariant();
}

// A new name beside the file that no earlier left-over uses.
QString asideName(const QString &path)
{
    // The stamp counts whole seconds, so a second file set aside within the same second gets "-1"
    // at its end, the next one "-2".
    const QString base = path + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddThhmmss"));
    QString candidate = base;
    for (int n = 1; QFileInfo::exists(candidate); ++n)
        candidate = base + QLatin1Char('-') + QString::number(n);
    return candidate;
}

// Whole-number types count as well, since a number without a fraction need not come back as a
// double. A Boolean does not count.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return true;
    default:
        return false;
    }
}

bool isTextMap(const QVariant &value)
{
    if (value.typeId() != QMetaType::QVariantMap)
        return false;
    const QVariantMap map = value.toMap();
    // An empty map passes, as all_of is true when there is nothing to check.
    return std::all_of(map.cbegin(), map.cend(), [](const QVariant &v) { return v.typeId() == QMetaType::QString; });
}

// What one of Pellow's keys must hold, when the value in the file holds
// something else; nothing when it fits or the key is not Pellow's. Only the
// presence of the launch-at-login key counts, so any value fits it.
std::optional<QString> wrongType(const QString &key, const QVariant &value)
{
    using namespace PreferenceKeys;
    // Gives nothing when the value fits, else the words that complete the log line "is not ...".
    const auto expect = [](bool fits, const char *type) {
        return fits ? std::nullopt : std::optional<QString>(QString::fromLatin1(type));
    };
    if (key == autoRelease || key == autoConnect || key == globalHotkeyEnabled)
        return expect(value.typeId() == QMetaType::Bool, "a Boolean");
    if (key == autoReleaseHours || key == peerRequestCounter)
        return expect(isNumber(value), "a number");
    if (key == transportMode || key == peerIdentityID)
        return expect(value.typeId() == QMetaType::QString, "a text");
    if (key == managedDeviceAddresses)
        return expect(value.typeId() == QMetaType::QStringList, "a list of texts");
    if (key == deviceNames)
        return expect(isTextMap(value), "a map of texts");
    if (key == networkDevices)
        return expect(value.typeId() == QMetaType::QByteArray, "data");
    return std::nullopt;
}

} // namespace

QString Preferences::defaultFilePath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative path is treated like an unset variable; otherwise the file's place would depend
    // on the directory the process was started in.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/pellow/") + QLatin1String(kDomain) + QStringLiteral(".json");
}

Preferences::Preferences(QString filePath, QObject *parent) : QObject(parent), filePath_(std::move(filePath))
{
    load();
}

// Runs only from the constructor, before another thread can know the object, so it takes no lock.
void Preferences::load()
{
    QFile file(filePath_);
    // A missing file is the normal first start: nothing is stored and the registered defaults
    // answer.
    if (!file.exists())
        return;
    QString problem;
    if (!file.open(QIODevice::ReadOnly)) {
        problem = file.errorString();
    } else {
        QJsonParseError parseError{};
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &parseError);
        file.close();
        if (parseError.error != QJsonParseError::NoError)
            problem = parseError.errorString();
        else if (!doc.isObject())
            problem = QStringLiteral("not a JSON object");
        else
            stored_ = fromJson(doc.object()).toMap();
    }
    if (problem.isEmpty()) {
        setAsideWrongTypes();
        return;
    }
    const QString aside = asideName(filePath_);
    // Moving the file keeps its content for a later look, while the next save starts a new one
    // under the usual name.
    const bool moved = QFile::rename(filePath_, aside);
    log::error(log::Settings, "Preferences file %{public}s unreadable (%{public}s); %{public}s", filePath_, problem,
               moved ? QStringLiteral("moved to ") + aside : QStringLiteral("left in place"));
}

void Preferences::setAsideWrongTypes()
{
    // Gathered first and removed afterwards, because removing from stored_ inside the loop would
    // invalidate its iterator.
    QList<std::pair<QString, QString>> wrong;
    for (auto it = stored_.cbegin(); it != stored_.cend(); ++it)
        if (const std::optional<QString> expected = wrongType(it.key(), it.value()))
            wrong.append({it.key(), *expected});
    if (wrong.isEmpty())
        return;
    // The file is rewritten without them only once a copy of it is safe.
    const QString aside = asideName(filePath_);
    const bool copied = QFile::copy(filePath_, aside);
    // Without a copy the values stay in stored_, so a later save writes them out again instead of
    // losing them.
    for (const auto &[key, expected] : wrong) {
        log::error(log::Settings, "Preference \"%{public}s\" is not %{public}s; %{public}s", key, expected,
                   copied ? QStringLiteral("default used; file kept as ") + aside
                          : QStringLiteral("ignored; file left in place"));
        if (copied)
            stored_.remove(key);
    }
    if (copied)
        save();
}

bool Preferences::save()
{
    // Called with the mutex held.
    if (domainRemoved_)
        return false;
    // The whole stored map is written each time. Registered defaults are left out, so a default
    // changed in the code reaches users who never set that key.
    const QByteArray content = QJsonDocument(toJson(stored_).toObject()).toJson(QJsonDocument::Indented);
    // After a failed write the new value stays in memory, and the next successful save brings the
    // file up to date.
    if (const std::optional<QString> failure = writeFileAtomically(filePath_, content)) {
        log::error(log::Settings,
                   "Could not write preferences to %{public}s (%{public}s); the file keeps its "
                   "earlier content",
                   filePath_, *failure);
        return false;
    }
    return true;
}

// Call it without the mutex: on the store's own thread the signal runs its direct slots at once,
// and one that reads a preference would lock again. From another thread the key is copied into a
// queued call, which Qt drops if the store is destroyed first.
void Preferences::announce(const QString &key)
{
    if (QThread::currentThread() == thread())
        Q_EMIT changed(key);
    else
        QMetaObject::invokeMethod(
            this, [this, key] { Q_EMIT changed(key); }, Qt::QueuedConnection);
}

void Preferences::registerDefaults(const QVariantMap &defaults)
{
    {
        std::lock_guard lock(mutex_);
        // Later calls add to earlier ones and replace the default of a key given again.
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            registered_.insert(it.key(), it.value());
    }
    // Keys that have a stored value are announced too, although what they read as does not change.
    for (auto it = defaults.begin(); it != defaults.end(); ++it)
        announce(it.key());
}

QVariant Preferences::object(const QString &key) const
{
    std::lock_guard lock(mutex_);
    auto it = stored_.constFind(key);
    if (it != stored_.constEnd())
        return *it;
    return registered_.value(key);
}

bool Preferences::boolValue(const QString &key) const
{
    const QVariant v = object(key);
    // The type is checked first because toBool would convert: a stored text "true" reads as false
    // here, not true.
    return v.typeId() == QMetaType::Bool && v.toBool();
}

double Preferences::doubleValue(const QString &key) const
{
    const QVariant v = object(key);
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return v.toDouble();
    // Includes Booleans, so true reads as 0 and not as 1.
    default:
        return 0;
    }
}

std::optional<QString> Preferences::stringValue(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<QStringList> Preferences::stringListValue(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() == QMetaType::QStringList)
        return v.toStringList();
    // An empty QVariantList set at run time has no element to show its type. It counts as an empty
    // list of texts, which is also what it becomes once read back from the file.
    if (v.typeId() == QMetaType::QVariantList && v.toList().isEmpty())
        return QStringList();
    return std::nullopt;
}

std::optional<QVariantMap> Preferences::mapValue(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() != QMetaType::QVariantMap)
        return std::nullopt;
    return v.toMap();
}

std::optional<QByteArray> Preferences::dataValue(const QString &key) const
{
    const QVariant v = object(key);
    if (v.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    return v.toByteArray();
}

// Changing the map and writing the file under one lock keeps writes from two threads in the order
// of their changes. The key is announced even if the value is the same as before or the write
// failed.
void Preferences::setValue(const QString &key, const QVariant &value)
{
    {
        std::lock_guard lock(mutex_);
        stored_.insert(key, value);
        save();
    }
    announce(key);
}

void Preferences::remove(const QString &key)
{
    {
        std::lock_guard lock(mutex_);
        // A key without a stored value causes neither a write nor a signal, even when it has a
        // registered default.
        if (!stored_.remove(key))
            return;
        save();
    }
    announce(key);
}

void Preferences::removeDomain()
{
    QStringList keys;
    {
        std::lock_guard lock(mutex_);
        // Taken before the map is cleared, since the announcements below need the names. Readers
        // then see the registered defaults, which are kept.
        keys = stored_.keys();
        stored_.clear();
        // Set under the same lock as the file's removal, so a setValue waiting for the mutex finds
        // it set and can't create the file again.
        domainRemoved_ = true;
        QFile::remove(filePath_);
    }
    for (const QString &key : keys)
        announce(key);
}

void registerDefaults(Preferences &preferences)
{
    using namespace PreferenceKeys;
    // The types matter as much as the values, since the typed reads don't convert: -1.0 is a
    // double for doubleValue, and written as a text it would read as 0.
    preferences.registerDefaults({
        {autoRelease, true},
        {autoReleaseHours, -1.0},
        {autoConnect, true},
        {transportMode, QStringLiteral("bluetooth")},
        {globalHotkeyEnabled, true},
    });
}

} // namespace pellow
