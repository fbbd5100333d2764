/*
 * Answers bluetoothd's pairing questions over D-Bus without any user input. A caller names one
 * device with expect(); while it pairs, handleMessage() takes the calls made to the exported
 * object, checks the interface, then the sender, then the method, and replies. Confirmations and
 * authorizations depend on the device path in the call. Calls that need a code typed or shown set
 * a refusal that stays readable until the next expect().
 */
#include "BluezPairingAgent.h"

#include "BluezErrorCodes.h"
#include "BluezTypes.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>

namespace pellow::bluez {

BluezPairingAgent::BluezPairingAgent(QString bluezOwner) : bluezOwner_(std::move(bluezOwner)) {}

void BluezPairingAgent::expect(const QString &devicePath)
{
    expected_ = devicePath;
    refused_ = ClassicBluetooth::RefusedInput::none;
}

bool BluezPairingAgent::isExpectedDevice(const QDBusMessage &message) const
{
    const QList<QVariant> args = message.arguments();
    // With no expected device nothing matches. A first argument that is not an object path
    // converts to an empty path, which cannot equal the non-empty expected one.
    return !args.isEmpty() && !expected_.isEmpty() && args.first().value<QDBusObjectPath>().path() == expected_;
}

// The result says whether the call was dealt with: a rejection sent here counts as handled, while
// false leaves the error reply to QtDBus.
bool BluezPairingAgent::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    if (message.interface() != kAgentInterface)
        return false;
    const QString member = message.member();
    auto reject = [&](const QString &why) { connection.send(message.createErrorReply(error::rejected, why)); };

    // Anyone on the bus can call an exported object; only bluetoothd may pair through us.
    if (message.service() != bluezOwner_) {
        // The sender of a received message is a unique name such as :1.42, so bluezOwner_ must be
        // one too; org.bluez would not match.
        reject(QStringLiteral("Not the Bluetooth daemon"));
        return true;
    }
    if (member == QLatin1String("Release") || member == QLatin1String("Cancel")) {
        connection.send(message.createReply());
    } else if (member == QLatin1String("RequestConfirmation") || member == QLatin1String("RequestAuthorization")
               || member == QLatin1String("AuthorizeService")) {
        if (isExpectedDevice(message))
            connection.send(message.createReply());
        else
            reject(QStringLiteral("Not the device being paired"));
    } else if (member == QLatin1String("RequestPinCode") || member == QLatin1String("DisplayPinCode")) {
        // Remembered apart from the reply, so refusedInput() can still tell why the pairing failed
        // once it is over.
        refused_ = ClassicBluetooth::RefusedInput::pinCode;
        reject(QStringLiteral("No PIN code can be entered"));
    } else if (member == QLatin1String("RequestPasskey")) {
        refused_ = ClassicBluetooth::RefusedInput::passkey;
        reject(QStringLiteral("No passkey can be entered"));
    } else if (member == QLatin1String("DisplayPasskey")) {
        // Nobody sees the passkey, so the pairing cannot complete.
        refused_ = ClassicBluetooth::RefusedInput::passkey;
        connection.send(message.createReply());
    } else {
        return false;
    }
    return true;
}

QString BluezPairingAgent::introspect(const QString &) const
{
    // Has to list the same methods as handleMessage(), which does the dispatching by itself.
    return QStringLiteral(
        "<interface name=\"org.bluez.Agent1\">"
        "<method name=\"Release\"/>"
        "<method name=\"RequestPinCode\"><arg type=\"o\" direction=\"in\"/><arg type=\"s\" direction=\"out\"/></method>"
        "<method name=\"DisplayPinCode\"><arg type=\"o\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/></method>"
        "<method name=\"RequestPasskey\"><arg type=\"o\" direction=\"in\"/><arg type=\"u\" direction=\"out\"/></method>"
        "<method name=\"DisplayPasskey\"><arg type=\"o\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
        "<arg type=\"q\" direction=\"in\"/></method>"
        "<method name=\"RequestConfirmation\"><arg type=\"o\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/></method>"
        "<method name=\"RequestAuthorization\"><arg type=\"o\" direction=\"in\"/></method>"
        "<method name=\"AuthorizeService\"><arg type=\"o\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/></method>"
        "<method name=\"Cancel\"/>"
        "</interface>");
}

} // namespace pellow::bluez
