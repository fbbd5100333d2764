/*
 * Mirrors bluetoothd's objects with their interfaces and properties, so that lookups need no bus
 * call. When the service appears, load() asks for everything with GetManagedObjects and replaces
 * the mirror; from then on the three signal handlers change it step by step. Bus signals count
 * only between a finished load and the loss of the service. Each change is stored before its Qt
 * signal goes out, so a slot can query the tree and find the new state.
 */
#include "platform/linux/bluez/BluezObjectTree.h"

#include "platform/linux/bluez/BluezErrorCodes.h"
#include "platform/linux/dbus/AsyncCall.h"

#include <QDBusArgument>

namespace pellow::bluez {

namespace {

QVariantMap plainValues(const QVariantMap &props)
{
    QVariantMap plain;
    for (auto it = props.cbegin(); it != props.cend(); ++it)
        plain.insert(it.key(), plainValue(it.value()));
    return plain;
}

InterfaceMap plainInterfaces(const InterfaceMap &interfaces)
{
    InterfaceMap plain;
    for (auto it = interfaces.cbegin(); it != interfaces.cend(); ++it)
        plain.insert(it.key(), plainValues(it.value()));
    return plain;
}

} // namespace

BluezObjectTree::BluezObjectTree(const QDBusConnection &bus, QObject *parent)
    : QObject(parent), bus_(bus), owner_(bus, kService)
{
    registerTypes();
    // Listen before the first look, so that nothing falls between the two. Naming the
    // service makes QtDBus take these signals from the owner of org.bluez alone.
    const QString root = QStringLiteral("/");
    bus_.connect(kService, root, kObjectManagerInterface, QStringLiteral("InterfacesAdded"), this,
                 SLOT(onInterfacesAdded(QDBusMessage)));
    bus_.connect(kService, root, kObjectManagerInterface, QStringLiteral("InterfacesRemoved"), this,
                 SLOT(onInterfacesRemoved(QDBusMessage)));
    // An empty path matches every object, unlike the two signals above, which are taken from the
    // root alone.
    bus_.connect(kService, QString(), kPropertiesInterface, QStringLiteral("PropertiesChanged"), this,
                 SLOT(onPropertiesChanged(QDBusMessage)));
    connect(&owner_, &BusNameOwner::appeared, this, &BluezObjectTree::load);
    connect(&owner_, &BusNameOwner::missingAtStart, this, [this] { setStatus(Status::missing); });
    connect(&owner_, &BusNameOwner::vanished, this, [this] {
        // Makes the answer to a load still on its way out of date, so it cannot fill the tree
        // again after the service has gone.
        ++generation_;
        loading_ = false;
        objects_.clear();
        setStatus(Status::lost);
    });
}

bool BluezObjectTree::has(const QString &path, const QString &interface) const
{
    const auto it = objects_.constFind(path);
    return it != objects_.cend() && it->contains(interface);
}

QVariant BluezObjectTree::property(const QString &path, const QString &interface, const QString &name) const
{
    return properties(path, interface).value(name);
}

QVariantMap BluezObjectTree::properties(const QString &path, const QString &interface) const
{
    // An unknown path or interface gives an empty map, and property() then an invalid QVariant.
    return objects_.value(path).value(interface);
}

QStringList BluezObjectTree::paths(const QString &interface) const
{
    QStringList found;
    for (auto it = objects_.cbegin(); it != objects_.cend(); ++it)
        if (it->contains(interface))
            found.append(it.key());
    return found;
}

void BluezObjectTree::load()
{
    const quint64 generation = ++generation_;
    loading_ = true;
    const QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/"), kObjectManagerInterface,
                                                             QStringLiteral("GetManagedObjects"));
    callAsync(bus_, call, this, [this, generation](const QDBusMessage &reply) {
        // If the counter was 4 when the call left and a vanished service or a newer load has made
        // it 5, this answer is dropped. Nothing is touched, not even loading_, which may belong to
        // the newer load by then.
        if (generation != generation_)
            return;
        loading_ = false;
        objects_.clear();
        // The old objects are already gone here, so a failed look leaves an empty tree. A reply
        // without arguments counts as missing, like errors other than AccessDenied.
        if (isError(reply) || reply.arguments().isEmpty()) {
            // Gone again in between? The owner watch reports that after this.
            setStatus(reply.errorName() == error::accessDenied ? Status::denied : Status::missing);
            return;
        }
        const ManagedObjects managed = qdbus_cast<ManagedObjects>(reply.arguments().constFirst());
        for (auto it = managed.cbegin(); it != managed.cend(); ++it)
            objects_.insert(it.key().path(), plainInterfaces(it.value()));
        status_ = Status::present;
        Q_EMIT reloaded();
    });
}

void BluezObjectTree::setStatus(Status status)
{
    status_ = status;
    Q_EMIT reloaded();
}

bool BluezObjectTree::accepts() const
{
    // While a look is on its way its answer holds everything signalled before it.
    return !loading_ && status_ == Status::present;
}

void BluezObjectTree::onInterfacesAdded(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (!accepts() || args.size() < 2)
        return;
    const QString path = args.at(0).value<QDBusObjectPath>().path();
    const InterfaceMap added = plainInterfaces(qdbus_cast<InterfaceMap>(args.at(1)));
    // Creates the object when the path is new; on a known one, interfaces are added, and one of
    // the same name is replaced with all its properties.
    InterfaceMap &interfaces = objects_[path];
    for (auto it = added.cbegin(); it != added.cend(); ++it)
        interfaces.insert(it.key(), it.value());
    Q_EMIT interfacesAdded(path, added.keys());
}

void BluezObjectTree::onInterfacesRemoved(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (!accepts() || args.size() < 2)
        return;
    const QString path = args.at(0).value<QDBusObjectPath>().path();
    const QStringList removed = args.at(1).toStringList();
    auto it = objects_.find(path);
    if (it == objects_.end())
        return;
    for (const QString &interface : removed)
        it->remove(interface);
    // An object stays only as long as it has an interface; later signals for its path are ignored
    // until it is added again.
    if (it->isEmpty())
        objects_.erase(it);
    Q_EMIT interfacesRemoved(path, removed);
}

void BluezObjectTree::onPropertiesChanged(const QDBusMessage &message)
{
    const QList<QVariant> args = message.arguments();
    if (!accepts() || args.size() < 3)
        return;
    const QString path = message.path();
    const QString interface = args.at(0).toString();
    auto object = objects_.find(path);
    // Changes to an object or interface not in the tree are dropped; storing them would make a
    // partial entry that has() reports as present.
    if (object == objects_.end() || !object->contains(interface))
        return;
    const QVariantMap changed = plainValues(qdbus_cast<QVariantMap>(args.at(1)));
    const QStringList invalidated = args.at(2).toStringList();
    QVariantMap &props = (*object)[interface];
    for (auto it = changed.cbegin(); it != changed.cend(); ++it)
        props.insert(it.key(), it.value());
    // An invalidated property comes without its new value, so the old one is removed and lookups
    // give an invalid QVariant; nothing is fetched here.
    for (const QString &name : invalidated)
        props.remove(name);
    Q_EMIT propertiesChanged(path, interface, changed, invalidated);
}

} // namespace pellow::bluez
