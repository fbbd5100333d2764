// The preference file as Pellow finds it at start, and the saved peer list
// stored in it. The store reads the bytes from a real file, typed reads of
// every key follow, and the saved-peer JSON is decoded and written again.
#include "FuzzSupport.h"
#include "core/Preferences.h"
#include "peer/NetworkDeviceJson.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

using namespace pellow;
using fuzz::require;

// A file of wrong types is logged at every input: that would be most of the time spent.
extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    QLoggingCategory::setFilterRules(QStringLiteral("quendal.pellow.app.macos.*=false"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    const QByteArray content = fuzz::bytes(data, size);
    const QString path = dir.filePath(QStringLiteral("quendal.pellow.app.macos.json"));
    for (const QString &left : QDir(dir.path()).entryList(QDir::Files))
        QFile::remove(dir.filePath(left));
    {
        QFile file(path);
        require(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
    }
    Preferences preferences(path);
    registerDefaults(preferences);
    using namespace PreferenceKeys;
    for (const QString &key : {autoRelease, autoConnect, globalHotkeyEnabled})
        preferences.boolValue(key);
    preferences.doubleValue(autoReleaseHours);
    preferences.stringValue(transportMode);
    preferences.stringValue(peerIdentityID);
    preferences.stringListValue(managedDeviceAddresses);
    preferences.mapValue(deviceNames);

    // The saved peer list: from the file, else the input itself.
    const QByteArray saved = preferences.dataValue(networkDevices).value_or(content);
    const auto decoded = decodeNetworkDevices(saved);
    if (const auto *devices = std::get_if<QList<NetworkDevice>>(&decoded)) {
        const auto again = decodeNetworkDevices(encodeNetworkDevices(*devices));
        require(std::holds_alternative<QList<NetworkDevice>>(again));
        require(std::get<QList<NetworkDevice>>(again).size() == devices->size());
    }
    return 0;
}
