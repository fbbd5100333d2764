// What a worker process printed, as the application reads it back.
#include "FuzzSupport.h"
#include "bluetooth/PairedDevicesDecoding.h"

using namespace pellow;
using fuzz::require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const DecodedPairedDevices decoded = decodePairedDevices(fuzz::bytes(data, size));
    require(decoded.error.isEmpty() || decoded.devices.isEmpty());
    return 0;
}
