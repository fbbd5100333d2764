/*
 * Runs a worker command in place of the application when asked to. _Exit skips static destructors
 * and need not flush stdio, hence the explicit flushes.
 */
#include "app/ProcessMode.h"

#include "app/WorkerMode.h"
#include "bluetooth/WorkerProtocol.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pellow {

void runWorkerIfRequested(int argc, char **argv)
{
    if (argc < 2 || std::strcmp(argv[1], kWorkerFlag) != 0)
        return;
    const int status = runWorker(std::vector<std::string>(argv + 2, argv + argc));
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

} // namespace pellow
