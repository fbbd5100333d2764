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
        {error::failed, 1},
        {error::inProgress, 2},
        {error::alreadyConnected, 3},
        {error::notReady, 4},
        {error::invalidArguments, 5},
        {error::notAvailable, 6},
        {error::notSupported, 7},
        {error::doesNotExist, 8},
        {error::alreadyExists, 9},
        {error::connectionAttemptFailed, 10},
        {error::authenticationFailed, 11},
        {error::authenticationCanceled, 12},
        {error::authenticationRejected, 13},
        {error::authenticationTimeout, 14},
        {error::notPermitted, 15},
        {error::notAuthorized, 16},
        {error::notConnected, 17},
        // Our own time limit ran out before BlueZ answered.
        {error::noReply, 60},
        {error::timeout, 60},
        // bluetoothd went away.
        {error::serviceUnknown, 61},
        {error::unknownObject, 62},
        {error::disconnected, 63},
        // The bus's policy does not let us talk to bluetoothd.
        {error::accessDenied, 64},
    };
    if (errorName.isEmpty())
        return 0;
    return codes.value(errorName, kUnknownError);
}

} // namespace pellow::bluez
