#pragma once

#include <cstdint>
#include <string_view>

namespace pellow::bluez {

// The D-Bus error names that BlueZ and the bus answer with, and that our own
// exported objects answer BlueZ with. Plain C++, for the worker too; Qt code
// takes them as texts.
namespace error {
inline constexpr char failed[] = "org.bluez.Error.Failed";
inline constexpr char inProgress[] = "org.bluez.Error.InProgress";
inline constexpr char alreadyConnected[] = "org.bluez.Error.AlreadyConnected";
inline constexpr char notReady[] = "org.bluez.Error.NotReady";
inline constexpr char invalidArguments[] = "org.bluez.Error.InvalidArguments";
inline constexpr char notAvailable[] = "org.bluez.Error.NotAvailable";
inline constexpr char notSupported[] = "org.bluez.Error.NotSupported";
inline constexpr char doesNotExist[] = "org.bluez.Error.DoesNotExist";
inline constexpr char alreadyExists[] = "org.bluez.Error.AlreadyExists";
inline constexpr char connectionAttemptFailed[] = "org.bluez.Error.ConnectionAttemptFailed";
inline constexpr char authenticationFailed[] = "org.bluez.Error.AuthenticationFailed";
inline constexpr char authenticationCanceled[] = "org.bluez.Error.AuthenticationCanceled";
inline constexpr char authenticationRejected[] = "org.bluez.Error.AuthenticationRejected";
inline constexpr char authenticationTimeout[] = "org.bluez.Error.AuthenticationTimeout";
inline constexpr char notPermitted[] = "org.bluez.Error.NotPermitted";
inline constexpr char notAuthorized[] = "org.bluez.Error.NotAuthorized";
inline constexpr char notConnected[] = "org.bluez.Error.NotConnected";
inline constexpr char rejected[] = "org.bluez.Error.Rejected";
inline constexpr char noReply[] = "org.freedesktop.DBus.Error.NoReply";
inline constexpr char timeout[] = "org.freedesktop.DBus.Error.Timeout";
inline constexpr char serviceUnknown[] = "org.freedesktop.DBus.Error.ServiceUnknown";
inline constexpr char unknownObject[] = "org.freedesktop.DBus.Error.UnknownObject";
inline constexpr char unknownMethod[] = "org.freedesktop.DBus.Error.UnknownMethod";
inline constexpr char unknownInterface[] = "org.freedesktop.DBus.Error.UnknownInterface";
inline constexpr char invalidArgs[] = "org.freedesktop.DBus.Error.InvalidArgs";
inline constexpr char disconnected[] = "org.freedesktop.DBus.Error.Disconnected";
inline constexpr char accessDenied[] = "org.freedesktop.DBus.Error.AccessDenied";
} // namespace error

// The result code of a connection attempt for the D-Bus error name of its
// failing call; 0 for no error. The one table of these codes.
std::int32_t resultCode(std::string_view errorName);

} // namespace pellow::bluez
