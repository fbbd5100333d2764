/*
 * Rejects every call, whatever its arguments, with a message and status 64.
 */
#include "Worker.h"

#include <cstdio>

namespace pellow {

int runWorker(const QStringList &)
{
    std::fputs("Invalid Bluetooth worker arguments\n", stderr);
    return 64;
}

} // namespace pellow
