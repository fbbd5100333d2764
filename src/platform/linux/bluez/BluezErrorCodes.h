#pragma once

#include <QString>

namespace pellow::bluez {

// The D-Bus error names that BlueZ and the bus answer with, and that our own
// exported objects answer BlueZ with.
namespace error {
inline const QString failed = QStringLiteral("org.bluez.Error.Failed");
inline const QString inProgress = QStringLiteral("org.bluez.Error.InProgress");
inline const QString alreadyConnected = QStringLiteral("org.bluez.Error.AlreadyConnected");
inline const QString notReady = QStringLiteral("org.bluez.Error.NotReady");
inline const QString invalidArguments = QStringLiteral("org.bluez.Error.InvalidArguments");
inline const QString notAvailable = QStringLiteral("org.bluez.Error.NotAvailable");
inline const QString notSupported = QStringLiteral("org.bluez.Error.NotSupported");
inline const QString doesNotExist = QStringLiteral("org.bluez.Error.DoesNotExist");
inline const QString alreadyExists = QStringLiteral("org.bluez.Error.AlreadyExists");
inline const QString connectionAttemptFailed = QStringLiteral("org.bluez.Error.ConnectionAttemptFailed");
inline const QString authenticationFailed = QStringLiteral("org.bluez.Error.AuthenticationFailed");
inline const QString authenticationCanceled = QStringLiteral("org.bluez.Error.AuthenticationCanceled");
inline const QString authenticationRejected = QStringLiteral("org.bluez.Error.AuthenticationRejected");
inline const QString authenticationTimeout = QStringLiteral("org.bluez.Error.AuthenticationTimeout");
inline const QString notPermitted = QStringLiteral("org.bluez.Error.NotPermitted");
inline const QString notAuthorized = QStringLiteral("org.bluez.Error.NotAuthorized");
inline const QString notConnected = QStringLiteral("org.bluez.Error.NotConnected");
inline const QString rejected = QStringLiteral("org.bluez.Error.Rejected");
inline const QString noReply = QStringLiteral("org.freedesktop.DBus.Error.NoReply");
inline const QString timeout = QStringLiteral("org.freedesktop.DBus.Error.Timeout");
inline const QString serviceUnknown = QStringLiteral("org.freedesktop.DBus.Error.ServiceUnknown");
inline const QString unknownObject = QStringLiteral("org.freedesktop.DBus.Error.UnknownObject");
inline const QString unknownMethod = QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod");
inline const QString unknownInterface = QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface");
inline const QString invalidArgs = QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs");
inline const QString disconnected = QStringLiteral("org.freedesktop.DBus.Error.Disconnected");
inline const QString accessDenied = QStringLiteral("org.freedesktop.DBus.Error.AccessDenied");
} // namespace error

// The result code of a connection attempt for the D-Bus error name of its
// failing call; 0 for no error. The one table of these codes.
qint32 resultCode(const QString &errorName);

} // namespace pellow::bluez
