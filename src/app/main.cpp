#include "app/ProcessMode.h"

int main(int argc, char **argv)
{
    pellow::runWorkerIfRequested(argc, argv);
    return pellow::runApplication(argc, argv);
}
