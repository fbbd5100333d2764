#include "ProcessMode.h"

#include "WorkerMode.h"
#include "bluetooth/WorkerProtocol.h"

#include <QStringList>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace pellow {

void runWorkerIfRequested(int argc, char **argv)
{
    if (argc < 2 || std::strcmp(argv[1], kWorkerFlag) != 0)
        return;
    QStringList arguments;
    for (int i = 2; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const int status = runWorker(arguments);
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

} // namespace pellow
