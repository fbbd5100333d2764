#include "platform/linux/bluez/BluezErrorCodes.h"

namespace pellow::bluez {

namespace {
// Codes are stable so that worker output can be compared across runs.
constexpr std::int32_t kUnknownError = 99;

struct ErrorCode {
    std::string_view name;
    std::int32_t code;
};
} // namespace

std::int32_t resultCode(std::string_view errorName)
{
    static constexpr ErrorCode codes[]{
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
    if (errorName.empty())
        return 0;
    for (const ErrorCode &entry : codes)
        if (entry.name == errorName)
            return entry.code;
    return kUnknownError;
}

} // namespace pellow::bluez
