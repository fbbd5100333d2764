/*
 * Builds the application core on fake services for tests and offers shortcuts that set device and
 * peer state. The constructor first writes the preferences and then makes the core from them.
 * Worker runs can be held back on a condition variable until they are let go.
 */
#include "UiCore.h"

namespace pellow::test {

UiCore::UiCore(const QStringList &deviceNames)
    : preferences_(dir_.filePath(QStringLiteral("prefs.json"))), platform_{clock,     loginItem_,     names_, events_,
                                                                           displays_, notifications_, nullptr}
{
    names_.name = QStringLiteral("Studio");
    registerDefaults(preferences_);
    preferences_.setValue(PreferenceKeys::autoConnect, false);
    QStringList addresses;
    QVariantMap names;
    for (qsizetype i = 0; i < deviceNames.size(); ++i) {
        addresses.append(address(i));
        names.insert(address(i), deviceNames[i]);
    }
    // Addresses and names have to be saved before the core is made below, so that it starts with
    // these devices.
    preferences_.setValue(PreferenceKeys::managedDeviceAddresses, addresses);
    preferences_.setValue(PreferenceKeys::deviceNames, names);
    core_ = std::make_unique<PellowCore>(platform_, preferences_, worker_);
}

// This runs before the members are destroyed, while the core still exists; a run still held at
// that point would otherwise wait for good.
UiCore::~UiCore()
{
    // The store's queue finishes its runs before it stops.
    worker_.letGo();
}

BluetoothWorkerResult HeldWorkerClient::run(BluetoothWorkerCommand, const QString &, Clock::Seconds)
{
    std::unique_lock lock(mutex_);
    // The predicate lets a run through at once when nothing is held, and sends it back to waiting
    // after a stray wake-up.
    released_.wait(lock, [this] { return !holding_; });
    return BluetoothWorkerResult::timedOut();
}

void HeldWorkerClient::hold()
{
    std::lock_guard lock(mutex_);
    holding_ = true;
}

void HeldWorkerClient::letGo()
{
    {
        std::lock_guard lock(mutex_);
        holding_ = false;
    }
    released_.notify_all();
}

QString UiCore::address(qsizetype index)
{
    // The index is padded to two decimal digits, so 7 ends in "07".
    return QStringLiteral("AA:BB:CC:DD:EE:%1").arg(index, 2, 10, QLatin1Char('0'));
}

void UiCore::setConnected(qsizetype index, bool connected)
{
    if (connected)
        store().markConnected(address(index));
    else
        store().markDisconnected(address(index));
}

void UiCore::savePeer(const QString &id, const QString &name, const std::optional<QString> &host)
{
    NetworkDevice peer;
    peer.id = id;
    peer.name = name;
    peer.host = host;
    peer.lastUpdated = clock.wallNow();
    networkDeviceStore().setPeer(peer);
}

} // namespace pellow::test
