/*
 * Finds, pairs, connects and removes Bluetooth devices through BlueZ's D-Bus objects, waiting for
 * each answer in a nested event loop. Because of that loop a slot can run in the middle of a
 * method that makes a call, so the state they share must be set before the call. Reading the
 * object list through adapter() sets adapterPath_, which device filtering, discovery and removal
 * rely on. A device is looked up with deviceWithAddress() and its path handed to openConnection();
 * discovery begun by the first may still run during the second.
 */
#include "BluezClassicBluetooth.h"

#include "BluezErrorCodes.h"

#include <QDBusArgument>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace pellow::bluez {

namespace {

// Property reads and the object list answer in milliseconds; this bounds a hung daemon.
constexpr Clock::Seconds kQuickCall{3.0};
// Shorter limit for calls that tidy up, whose replies are not looked at.
constexpr Clock::Seconds kCleanupCall{1.0};

const QString kBusService = QStringLiteral("org.freedesktop.DBus");
const QString kBusPath = QStringLiteral("/org/freedesktop/DBus");

// The lower bound of 1 matters because QtDBus reads a timeout of -1 as its own default. Time left
// can be used up: -2 s would be -2000 and becomes 1, and 0.0004 s would truncate to 0 and also
// becomes 1, so the call fails quickly instead of waiting long.
int toMilliseconds(Clock::Seconds time)
{
    return std::max(1, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(time).count()));
}

// Anything but a method return counts as failure, so an invalid message is caught along with an
// error reply.
bool isError(const QDBusMessage &reply)
{
    return reply.type() != QDBusMessage::ReplyMessage;
}

} // namespace

BluezClassicBluetooth::BluezClassicBluetooth()
{
    registerTypes();
}

BluezClassicBluetooth::~BluezClassicBluetooth()
{
    // Needs the bus and an event loop, as does UnregisterAgent. The agent object leaves the bus
    // last, after BlueZ has been told to stop using it.
    stopDiscovery();
    if (agentRegistered_)
        callBluez(kAgentManagerPath, kAgentManagerInterface, QStringLiteral("UnregisterAgent"),
                  {QVariant::fromValue(QDBusObjectPath(BluezPairingAgent::kPath))}, kCleanupCall);
    if (agent_)
        bus().unregisterObject(BluezPairingAgent::kPath);
}

QDBusConnection BluezClassicBluetooth::bus()
{
    // Connected on first use, so a usage error never touches the bus.
    if (!bus_)
        bus_ = QDBusConnection::systemBus();
    // The copy is only a handle; all copies share one connection.
    return *bus_;
}

QDBusMessage BluezClassicBluetooth::call(const QString &service, const QString &path, const QString &interface,
                                         const QString &method, const QVariantList &args, Clock::Seconds timeLimit)
{
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(args);
    // The time limit belongs to the pending call itself: when it passes, the call finishes with an
    // error reply, which ends the loop below without a separate timer.
    QDBusPendingCall pending = bus().asyncCall(message, toMilliseconds(timeLimit));
    // Wait in a local event loop: BlueZ calls our agent while Pair() runs.
    QDBusPendingCallWatcher watcher(pending);
    QEventLoop loop;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop, &QEventLoop::quit);
    if (!pending.isFinished())
        loop.exec();
    return pending.reply();
}

QDBusMessage BluezClassicBluetooth::callBluez(const QString &path, const QString &interface, const QString &method,
                                              const QVariantList &args, Clock::Seconds timeLimit)
{
    return call(kService, path, interface, method, args, timeLimit);
}

std::optional<ManagedObjects> BluezClassicBluetooth::managedObjects()
{
    const QDBusMessage reply =
        callBluez(QStringLiteral("/"), kObjectManagerInterface, QStringLiteral("GetManagedObjects"), {}, kQuickCall);
    // No value means that the list could not be read, which callers can tell apart from a list
    // without an adapter.
    if (isError(reply) || reply.arguments().isEmpty())
        return std::nullopt;
    return qdbus_cast<ManagedObjects>(reply.arguments().first());
}

QString BluezClassicBluetooth::adapter(const ManagedObjects &objects)
{
    QStringList adapters;
    for (auto it = objects.cbegin(); it != objects.cend(); ++it)
        if (it.value().contains(kAdapterInterface))
            adapters.append(it.key().path());
    std::sort(adapters.begin(), adapters.end(), adapterPathOrder);
    // value(0) gives an empty string for an empty list, so a vanished adapter also clears the
    // remembered path. A failed object list never gets here and leaves the old path in place.
    adapterPath_ = adapters.value(0);
    return adapterPath_;
}

// Needs adapterPath_ from an earlier adapter() call; while that is empty, no device matches. An
// empty address accepts every device of the adapter.
bool BluezClassicBluetooth::isAdapterDevice(const InterfaceMap &interfaces, const QString &address) const
{
    const auto device = interfaces.constFind(kDeviceInterface);
    if (device == interfaces.cend() || adapterPath_.isEmpty())
        return false;
    const QVariantMap &props = device.value();
    if (plainValue(props.value(QStringLiteral("Adapter"))).value<QDBusObjectPath>().path() != adapterPath_)
        return false;
    // Letter case is ignored, so an address typed with "0a" matches one reported with "0A".
    return address.isEmpty()
           || plainValue(props.value(QStringLiteral("Address"))).toString().compare(address, Qt::CaseInsensitive) == 0;
}

ClassicBluetooth::Power BluezClassicBluetooth::power()
{
    const std::optional<ManagedObjects> objects = managedObjects();
    if (!objects)
        return Power::serviceUnavailable;
    const QString path = adapter(*objects);
    if (path.isEmpty())
        return Power::noAdapter;
    // A missing Powered property gives an invalid variant, which reads as false and so as off.
    const QVariant powered = objects->value(QDBusObjectPath(path)).value(kAdapterInterface).value(QStringLiteral("Powered"));
    return plainValue(powered).toBool() ? Power::on : Power::off;
}

QList<ClassicBluetooth::PairedDevice> BluezClassicBluetooth::pairedDevices()
{
    QList<PairedDevice> devices;
    const std::optional<ManagedObjects> objects = managedObjects();
    // adapter() is called here for its side effect too: isAdapterDevice() below compares against
    // the path it stores. The result is empty both when the list cannot be read and when nothing
    // is paired.
    if (!objects || adapter(*objects).isEmpty())
        return devices;
    // Path order is address order: stable from run to run.
    for (auto it = objects->cbegin(); it != objects->cend(); ++it) {
        if (!isAdapterDevice(it.value(), QString()))
            continue;
        const QVariantMap props = it.value().value(kDeviceInterface);
        if (!plainValue(props.value(QStringLiteral("Paired"))).toBool())
            continue;
        QString name = plainValue(props.value(QStringLiteral("Alias"))).toString();
        // An alias of only spaces counts as missing, and the name the device gave itself is used.
        if (name.trimmed().isEmpty())
            name = plainValue(props.value(QStringLiteral("Name"))).toString();
        devices.append({plainValue(props.value(QStringLiteral("Address"))).toString(), name,
                        plainValue(props.value(QStringLiteral("Connected"))).toBool()});
    }
    return devices;
}

std::optional<ClassicBluetooth::Device> BluezClassicBluetooth::deviceWithAddress(const QString &address,
                                                                                 Clock::Seconds searchTime)
{
    // With a search time of 0 only the devices BlueZ already knows are looked at: no signal is
    // connected and no discovery started.
    const bool search = searchTime > Clock::Seconds(0);
    // Listen before looking, so a device that appears in between is not missed.
    if (search) {
        wantedAddress_ = address;
        // Cleared before the signal is connected, since interfacesAdded() ignores signals once a
        // path is set.
        foundPath_.clear();
        bus().connect(kService, QStringLiteral("/"), kObjectManagerInterface, QStringLiteral("InterfacesAdded"), this,
                      SLOT(interfacesAdded(QDBusMessage)));
    }
    const std::optional<ManagedObjects> objects = managedObjects();
    if (objects && !adapter(*objects).isEmpty()) {
        for (auto it = objects->cbegin(); it != objects->cend(); ++it)
            if (isAdapterDevice(it.value(), address))
                foundPath_ = it.key().path();
    }
    if (search && foundPath_.isEmpty() && !adapterPath_.isEmpty()) {
        // Discovery is left running on return. openConnection() stops it after pairing, and
        // otherwise the destructor does.
        startDiscovery();
        // The device may have shown up while discovery was being started.
        if (foundPath_.isEmpty()) {
            QEventLoop loop;
            QTimer::singleShot(toMilliseconds(searchTime), &loop, &QEventLoop::quit);
            // Set only while this loop runs, so that interfacesAdded() can end the wait early. No
            // events are handled between the check above and exec(), so a device cannot slip in
            // unseen.
            searching_ = &loop;
            loop.exec();
            searching_ = nullptr;
        }
    }
    if (search)
        bus().disconnect(kService, QStringLiteral("/"), kObjectManagerInterface, QStringLiteral("InterfacesAdded"),
                         this, SLOT(interfacesAdded(QDBusMessage)));
    if (foundPath_.isEmpty())
        return std::nullopt;
    return Device{foundPath_};
}

// Runs inside whichever event loop is active: the one in call() or the search loop. The signal
// carries the object path first and its interfaces second. The first match wins.
void BluezClassicBluetooth::interfacesAdded(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (args.size() < 2 || !foundPath_.isEmpty())
        return;
    const InterfaceMap interfaces = qdbus_cast<InterfaceMap>(args.at(1));
    if (!isAdapterDevice(interfaces, wantedAddress_))
        return;
    foundPath_ = args.at(0).value<QDBusObjectPath>().path();
    // Null when the signal arrives during a D-Bus call; the stored path is then noticed by the
    // checks in deviceWithAddress().
    if (searching_)
        searching_->quit();
}

// No value covers a failed call as well as a property the device does not have at the moment.
std::optional<QVariant> BluezClassicBluetooth::deviceProperty(const Device &device, const QString &name)
{
    const QDBusMessage reply = callBluez(device.handle, kPropertiesInterface, QStringLiteral("Get"),
                                         {kDeviceInterface, name}, kQuickCall);
    if (isError(reply) || reply.arguments().isEmpty())
        return std::nullopt;
    return plainValue(reply.arguments().first());
}

bool BluezClassicBluetooth::isConnected(const Device &device)
{
    // A device that cannot be asked counts as not connected.
    return deviceProperty(device, QStringLiteral("Connected")).value_or(false).toBool();
}

qint8 BluezClassicBluetooth::rssi(const Device &device)
{
    // BlueZ has the property only while discovery sees the device.
    const std::optional<QVariant> value = deviceProperty(device, QStringLiteral("RSSI"));
    if (!value)
        return kRssiUnavailable;
    // Clamped before the cast, which would wrap: 200 would turn into -56, but comes out as 126.
    return static_cast<qint8>(std::clamp(value->toInt(), -128, 126));
}

ClassicBluetooth::ConnectionAttempt BluezClassicBluetooth::openConnection(const Device &device,
                                                                          Clock::Seconds timeLimit)
{
    using Steady = std::chrono::steady_clock;
    // One deadline covers all steps. With a limit of 30 s and 12 s spent on pairing, Trusted gets
    // at most 18 s, and Connect what remains after that. Calls with their own limits use up this
    // time too.
    const Steady::time_point deadline = Steady::now() + std::chrono::duration_cast<Steady::duration>(timeLimit);
    auto left = [&] { return Clock::Seconds(deadline - Steady::now()); };
    auto attemptFor = [](const QDBusMessage &reply) {
        return ConnectionAttempt{resultCode(isError(reply) ? reply.errorName() : QString()), RefusedInput::none};
    };

    if (!deviceProperty(device, QStringLiteral("Paired")).value_or(false).toBool()) {
        registerAgent();
        if (agent_)
            agent_->expect(device.handle);
        // Discovery still runs: it keeps a device BlueZ only just saw from expiring.
        const QDBusMessage paired = callBluez(device.handle, kDeviceInterface, QStringLiteral("Pair"), {}, left());
        // A device that BlueZ says is already paired goes on to connect like a freshly paired one.
        if (isError(paired) && paired.errorName() != error::alreadyExists) {
            ConnectionAttempt attempt = attemptFor(paired);
            // Read before returning because the error name alone does not carry what the agent
            // refused.
            attempt.refusedInput = agent_ ? agent_->refusedInput() : RefusedInput::none;
            return attempt;
        }
        // Bonded now; discovery would only slow the connection down.
        stopDiscovery();
    }
    const QDBusMessage trusted =
        callBluez(device.handle, kPropertiesInterface, QStringLiteral("Set"),
                  {kDeviceInterface, QStringLiteral("Trusted"), QVariant::fromValue(QDBusVariant(true))}, left());
    if (isError(trusted))
        return attemptFor(trusted);
    return attemptFor(callBluez(device.handle, kDeviceInterface, QStringLiteral("Connect"), {}, left()));
}

// Uses the adapter path stored by the last object list, so the device has to be looked up first.
ClassicBluetooth::Removal BluezClassicBluetooth::removePairing(const Device &device, Clock::Seconds timeLimit)
{
    const QDBusMessage reply = callBluez(adapterPath_, kAdapterInterface, QStringLiteral("RemoveDevice"),
                                         {QVariant::fromValue(QDBusObjectPath(device.handle))}, timeLimit);
    if (!isError(reply))
        return Removal::removed;
    const QString name = reply.errorName();
    if (name == error::doesNotExist)
        return Removal::deviceGone;
    // The call itself could not be delivered to an adapter, as opposed to BlueZ trying the removal
    // and failing.
    if (name == error::unknownMethod || name == error::unknownInterface || name == error::unknownObject)
        return Removal::unavailable;
    return Removal::failed;
}

void BluezClassicBluetooth::registerAgent()
{
    if (agent_)
        return;
    // Asks the bus daemon for the unique name behind BlueZ's well-known one, which the agent is
    // constructed with.
    const QDBusMessage owner = call(kBusService, kBusPath, kBusService, QStringLiteral("GetNameOwner"), {kService},
                                    kQuickCall);
    if (isError(owner) || owner.arguments().isEmpty())
        return;
    agent_ = std::make_unique<BluezPairingAgent>(owner.arguments().first().toString());
    // The object goes on the bus before RegisterAgent, so that it can answer as soon as BlueZ
    // knows its path.
    if (!bus().registerVirtualObject(BluezPairingAgent::kPath, agent_.get())) {
        agent_.reset();
        return;
    }
    const QDBusMessage reply = callBluez(kAgentManagerPath, kAgentManagerInterface, QStringLiteral("RegisterAgent"),
                                         {QVariant::fromValue(QDBusObjectPath(BluezPairingAgent::kPath)),
                                          BluezPairingAgent::kCapability},
                                         kQuickCall);
    // If BlueZ refuses, agent_ stays set and the flag false; the destructor then only takes the
    // object off the bus.
    agentRegistered_ = !isError(reply);
}

void BluezClassicBluetooth::startDiscovery()
{
    QVariantMap filter{{QStringLiteral("Transport"), QStringLiteral("bredr")}};
    // Sent before the start so that the scan looks for classic devices only. Its reply is ignored:
    // a refused filter does not prevent discovery.
    callBluez(adapterPath_, kAdapterInterface, QStringLiteral("SetDiscoveryFilter"), {filter}, kQuickCall);
    discovering_ = !isError(callBluez(adapterPath_, kAdapterInterface, QStringLiteral("StartDiscovery"), {}, kQuickCall));
}

void BluezClassicBluetooth::stopDiscovery()
{
    if (!discovering_)
        return;
    // Cleared before the call, which runs an event loop, and whatever the reply, so one successful
    // start leads to one stop.
    discovering_ = false;
    callBluez(adapterPath_, kAdapterInterface, QStringLiteral("StopDiscovery"), {}, kCleanupCall);
}

} // namespace pellow::bluez
