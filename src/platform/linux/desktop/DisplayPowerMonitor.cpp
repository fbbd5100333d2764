/*
 * Turns Mutter's PowerSaveMode property into two signals, displays asleep and displays awake.
 * Values arrive by two routes, a read over the bus and the PropertiesChanged signal, and both end
 * in apply, which compares them with asleep_ and emits only on a change. The read made when the
 * service appears sets the state silently; later changes are announced.
 */
#include "platform/linux/desktop/DisplayPowerMonitor.h"

#include "core/Log.h"
#include "platform/linux/dbus/AsyncCall.h"

namespace pellow {

namespace {

const QString kService = QStringLiteral("org.gnome.Mutter.DisplayConfig");
const QString kPath = QStringLiteral("/org/gnome/Mutter/DisplayConfig");
const QString kPowerSaveMode = QStringLiteral("PowerSaveMode");

// PowerSaveMode: 0 on, 1 standby, 2 suspend, 3 off, -1 unknown.
constexpr int kOn = 0;
constexpr int kOff = 3;

} // namespace

DisplayPowerMonitor::DisplayPowerMonitor(const QDBusConnection &sessionBus, QObject *parent)
    : QObject(parent), bus_(sessionBus), mutter_(sessionBus, kService)
{
    // The sender is left empty, so this matches the signal from any connection; the slot checks
    // the owner itself.
    bus_.connect(QString(), kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                 QStringLiteral("PropertiesChanged"), this,
                 SLOT(onPropertiesChanged(QString, QVariantMap, QStringList, QDBusMessage)));
    connect(&mutter_, &BusNameOwner::appeared, this, [this] { readPowerSaveMode(false); });
    connect(&mutter_, &BusNameOwner::missingAtStart, this, [] {
        log::info(log::DeviceManager, "Display sleep and wake are not reported by this desktop; those events are off");
    });
}

void DisplayPowerMonitor::onPropertiesChanged(const QString &interface, const QVariantMap &changed,
                                              const QStringList &invalidated, const QDBusMessage &message)
{
    if (!mutter_.isOwner(message) || interface != kService)
        return;
    // The signal may carry the new value or merely name the property as invalidated; in the second
    // case the value has to be fetched, and it still counts as a live change.
    if (const auto it = changed.constFind(kPowerSaveMode); it != changed.cend())
        apply(it->toInt(), true);
    else if (invalidated.contains(kPowerSaveMode))
        readPowerSaveMode(true);
}

void DisplayPowerMonitor::readPowerSaveMode(bool announce)
{
    callAsync(bus_, propertyGetCall(kService, kPath, kService, kPowerSaveMode), this,
              [this, announce](const QDBusMessage &reply) {
                  if (const auto value = propertyValue(reply))
                      apply(value->toInt(), announce);
              });
}

void DisplayPowerMonitor::apply(int mode, bool announce)
{
    // An unknown mode, -1, leaves the last known state in place.
    if (mode < kOn || mode > kOff)
        return;
    // Modes 1 to 3 all count as asleep, so a step from standby (1) to off (3) emits nothing more.
    const bool asleep = mode != kOn;
    if (asleep == asleep_)
        return;
    // Stored even when not announced, so that the next change is compared with the real state.
    asleep_ = asleep;
    if (!announce)
        return;
    if (asleep_)
        Q_EMIT displaysAsleep();
    else
        Q_EMIT displaysAwake();
}

} // namespace pellow
