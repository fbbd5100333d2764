/*
 * Composes a short title for each kind of device move and hands it to the notification centre. The
 * three public methods join a subject and a destination, then pass the text to deliver, which
 * looks up the authorization status and either posts, asks for permission first, or logs and drops
 * the title. The title is complete before the first callback runs, so a later change of devices or
 * peer does not alter it.
 */
#include "switching/PellowNotifier.h"

#include "bluetooth/DeviceStore.h"
#include "core/Log.h"
#include "peer/PeerLink.h"
#include "platform/ComputerName.h"
#include "platform/NotificationCenter.h"

namespace pellow {

namespace {

using Status = NotificationCenter::AuthorizationStatus;

void post(NotificationCenter &center, const QString &title)
{
    // A failed delivery is only logged; the title is not posted again.
    center.post(title, [](const NotificationCenter::Error &error) {
        if (error)
            log::error(log::Notifications, "Notification delivery failed: %{public}s", *error);
    });
}

} // namespace

PellowNotifier::PellowNotifier(const DeviceStore &devices, const PeerLink &peerLink, const ComputerName &computerName,
                               NotificationCenter &center)
    : devices_(devices), peerLink_(peerLink), computerName_(computerName), center_(center)
{
}

void PellowNotifier::notifyDevicesMovedHere()
{
    deliver(deviceWord() + QStringLiteral(" moved to ") + thisComputerName());
}

void PellowNotifier::notifySomeDevicesMovedHere()
{
    deliver(QStringLiteral("Some devices moved to ") + thisComputerName());
}

void PellowNotifier::notifyDevicesMovedToOtherMac()
{
    deliver(deviceWord() + QStringLiteral(" moved to ") + peerName());
}

QString PellowNotifier::deviceWord() const
{
    // Only a list of exactly one device gets a singular word; an empty list also gives "Devices".
    // The needles are tried in order on the lower-cased name: "My TRACKPAD 2" gives "Trackpad",
    // and a name holding both "mouse" and "keyboard" gives "Mouse". A name that matches none is
    // used whole.
    const QList<BluetoothPeripheral> devices = devices_.peripherals();
    if (devices.size() != 1)
        return QStringLiteral("Devices");
    const QString &name = devices.constFirst().name;
    const QString lower = name.toLower();
    for (const auto &[needle, word] : {std::pair{"trackpad", "Trackpad"}, {"mouse", "Mouse"}, {"keyboard", "Keyboard"}})
        if (lower.contains(QLatin1String(needle)))
            return QString::fromLatin1(word);
    return name;
}

QString PellowNotifier::thisComputerName() const
{
    QString name = computerName_.localizedName();
    if (name.isEmpty())
        name = computerName_.hostName();
    // Trimming comes after the choice of source, so a name made of spaces alone ends up empty and
    // becomes "this Mac".
    name = name.trimmed();
    return name.isEmpty() ? QStringLiteral("this Mac") : name;
}

QString PellowNotifier::peerName() const
{
    const auto peer = peerLink_.activePeer();
    return peer ? peer->name : QStringLiteral("the other Mac");
}

void PellowNotifier::deliver(const QString &title)
{
    // The callbacks hold the centre only, so they stay valid if this notifier goes first.
    NotificationCenter *center = &center_;
    center->getAuthorizationStatus([center, title](Status status) {
        switch (status) {
        case Status::notDetermined:
            center->requestAuthorization([center, title](bool granted, const NotificationCenter::Error &error) {
                // An error is looked at before the answer; a plain refusal posts nothing and logs
                // nothing.
                if (error)
                    log::error(log::Notifications, "Notification authorization failed: %{public}s", *error);
                else if (granted)
                    post(*center, title);
            });
            return;
        case Status::denied:
            log::info(log::Notifications, "Notification skipped because authorization was denied");
            return;
        case Status::authorized:
        case Status::provisional:
        case Status::ephemeral:
            post(*center, title);
            return;
        }
        // Each listed case returns, so only a status value outside them gets here.
        log::info(log::Notifications, "Notification skipped because authorization status is unknown");
    });
}

} // namespace pellow
