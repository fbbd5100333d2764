#pragma once

#include <QString>
#include <QStringList>

namespace pellow {

// The options of application mode. Without one, Pellow starts (or, when it
// already runs, shows the running one's popover). Other arguments are not
// options of Pellow's: they are reported and left alone, so that a start
// whose worker flag is not the first argument is still the application.
struct CommandLine {
    enum class Action { start, help, version, switchDevices, release, status, invalid };

    // Exit statuses besides 0 (as in sysexits.h).
    static constexpr int kUsageError = 64;
    static constexpr int kNotRunning = 69;

    Action action = Action::start;
    // For invalid: what was wrong.
    QString problem;
    QStringList ignored;

    static CommandLine parse(int argc, char **argv);
};

// Carries out every action but start: prints to standard output (or an
// error to standard error) and returns the exit status.
int runCommandLine(const CommandLine &commandLine);
// Tells on standard error which arguments were left alone.
void reportIgnoredArguments(const CommandLine &commandLine);

} // namespace pellow
