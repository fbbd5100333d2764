#include "BluezErrorCodes.h"

#include <QHash>

namespace pellow::bluez {

namespace {
// Codes are stable so that worker output can be compared across runs.
constexpr qint32 kUnknownError = 99;
} // namespace

qint32 resultCode(const QString &errorName)
{
    static const QHash<QString, qint32> codes{
        {QStringLiteral("org.bluez.Error.Failed"), 1},
        {QStringLiteral("org.bluez.Error.InProgress"), 2},
        {QStringLiteral("org.bluez.Error.AlreadyConnected"), 3},
        {QStringLiteral("org.bluez.Error.NotReady"), 4},
        {QStringLiteral("org.bluez.Error.InvalidArguments"), 5},
        {QStringLiteral("org.bluez.Error.NotAvailable"), 6},
        {QStringLiteral("org.bluez.Error.NotSupported"), 7},
        {QStringLiteral("org.bluez.Error.DoesNotExist"), 8},
        {QStringLiteral("org.bluez.Error.AlreadyExists"), 9},
        {QStringLiteral("org.bluez.Error.ConnectionAttemptFailed"), 10},
        {QStringLiteral("org.bluez.Error.AuthenticationFailed"), 11},
        {QStringLiteral("org.bluez.Error.AuthenticationCanceled"), 12},
        {QStringLiteral("org.bluez.Error.AuthenticationRejected"), 13},
        {QStringLiteral("org.bluez.Error.AuthenticationTimeout"), 14},
        {QStringLiteral("org.bluez.Error.NotPermitted"), 15},
        {QStringLiteral("org.bluez.Error.NotAuthorized"), 16},
        // Our own time limit ran out before BlueZ answered.
        {QStringLiteral("org.freedesktop.DBus.Error.NoReply"), 60},
        {QStringLiteral("org.freedesktop.DBus.Error.Timeout"), 60},
        // bluetoothd went away.
        {QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown"), 61},
        {QStringLiteral("org.freedesktop.DBus.Error.UnknownObject"), 62},
        {QStringLiteral("org.freedesktop.DBus.Error.Disconnected"), 63},
    };
    if (errorName.isEmpty())
        return 0;
    return codes.value(errorName, kUnknownError);
}

} // namespace pellow::bluez
