#include "core/Sodium.h"

#include <sodium.h>

namespace pellow {

bool sodiumReady()
{
    // 1 means another caller started it first; both are fine.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace pellow
