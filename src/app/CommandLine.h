#pragma once

#include <string>

namespace pellow {

// The options of application mode, read by the executable before it loads
// anything. Without an argument, Pellow starts (or, when it already runs,
// shows the running one's popover); an option is answered here, talking to
// the running instance over its socket, and the application is never loaded.
struct CommandLine {
    enum class Action { start, help, version, switchDevices, release, status, invalid };

    // Exit statuses besides 0 (as in sysexits.h).
    static constexpr int kUsageError = 64;
    static constexpr int kNotRunning = 69;

    Action action = Action::start;
    // For invalid: what was wrong, and whether the usage follows.
    std::string problem;
    bool showUsage = false;

    static CommandLine parse(int argc, char **argv);
};

// Carries out every action but start: prints to standard output (or an
// error to standard error) and returns the exit status.
int runCommandLine(const CommandLine &commandLine);

// The line that tells why no runtime folder can hold the instance lock.
std::string noPrivateFolderLine(const std::string &problem);

} // namespace pellow
