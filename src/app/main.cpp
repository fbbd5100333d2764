#include "app/ApplicationProgram.h"
#include "app/CommandLine.h"
#include "app/ProcessMode.h"

// The mode is decided before anything else is loaded: the worker and the
// command-line options are this small executable alone; the application is
// a program of its own that this one becomes.
int main(int argc, char **argv)
{
    pellow::runWorkerIfRequested(argc, argv);
    const pellow::CommandLine commandLine = pellow::CommandLine::parse(argc, argv);
    if (commandLine.action != pellow::CommandLine::Action::start)
        return pellow::runCommandLine(commandLine);
    return pellow::execApplicationProgram(argv);
}
