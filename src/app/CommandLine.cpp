/*
 * Turns the arguments into one action and carries it out without starting the application. Help
 * and version are answered from constants; the other requests go through the runtime folder to the
 * running instance, whose reply decides both the message and the exit status. Parsing prints
 * nothing itself: it leaves a problem text in the result for runCommandLine to report.
 */
#include "app/CommandLine.h"

#include "app/InstanceChannel.h"
#include "app/RuntimeFolder.h"
#include "app/StatusText.h"
#include "core/Utf8Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

namespace pellow {

namespace {

const char kHelp[] =
    "Usage: pellow [OPTION]\n"
    "Shares one set of Bluetooth input devices between two computers.\n"
    "\n"
    "Without an option Pellow starts in the tray; when it already runs, the\n"
    "running Pellow shows its popover.\n"
    "\n"
    "Options, each asking the running Pellow:\n"
    "  --switch     bring the devices to this computer, as Control+Alt+D does\n"
    "  --release    let the devices go, as the Release button does\n"
    "  --status     print the ownership state, the last result, the managed\n"
    "               devices and whether the peer is reachable\n"
    "\n"
    "  -h, --help   print this help\n"
    "  --version    print Pellow's version\n"
    "\n"
    "Exit status: 0 done, 64 an unknown option or more than one option, 69\n"
    "Pellow is not running or does not answer, or it cannot start here.\n";

void print(std::FILE *stream, const std::string &text)
{
    // Writes the bytes as they are, so a percent sign in a reply or an argument is not taken as a
    // format.
    std::fwrite(text.data(), 1, text.size(), stream);
}

int ask(const char *command, bool printStatus)
{
    const RuntimeFolder folder = RuntimeFolder::forUser(false);
    if (folder.outcome == RuntimeFolder::Outcome::unusable) {
        print(stderr, noPrivateFolderLine(folder.problem));
        return CommandLine::kNotRunning;
    }
    // Starts as notRunning, which stays the answer when the folder is neither unusable nor found:
    // without a folder there is no socket to ask.
    InstanceChannel::Reply reply{InstanceChannel::Reply::Outcome::notRunning, {}};
    if (folder.outcome == RuntimeFolder::Outcome::found)
        reply = InstanceChannel(folder.path).ask(command);
    switch (reply.outcome) {
    case InstanceChannel::Reply::Outcome::notRunning:
        print(stderr, "pellow: Pellow is not running.\n");
        return CommandLine::kNotRunning;
    case InstanceChannel::Reply::Outcome::notAnswering:
        print(stderr, "pellow: Pellow is running but does not answer.\n");
        return CommandLine::kNotRunning;
    case InstanceChannel::Reply::Outcome::answered:
        break;
    }
    // An instance of another version may not know the request.
    if (reply.text.rfind("ERROR", 0) == 0) {
        // The reply comes from another process and goes to a terminal, so its control characters
        // are escaped first.
        print(stderr, "pellow: Pellow did not take the request (" + utf8::escapedControls(reply.text) +
                          "); quit it and start it again.\n");
        return CommandLine::kNotRunning;
    }
    // A successful switch or release prints nothing; only exit status 0 reports it.
    if (printStatus)
        print(stdout, formatStatusReport(reply.text));
    return 0;
}

} // namespace

CommandLine CommandLine::parse(int argc, char **argv)
{
    static const struct {
        const char *option;
        Action action;
    } options[] = {
        {"--switch", Action::switchDevices},
        {"--release", Action::release},
        {"--status", Action::status},
        {"--help", Action::help},
        {"-h", Action::help},
        {"--version", Action::version},
    };
    CommandLine result;
    bool several = false;
    for (int i = 1; i < argc; ++i) {
        // Only a whole argument matches: "--stat" or "--status=1" is unknown.
        const auto *found = std::find_if(std::begin(options), std::end(options),
                                         [&](const auto &o) { return std::strcmp(o.option, argv[i]) == 0; });
        // Returns at once, so an unknown option outranks the complaint about several: "--status
        // --help --foo" reports '--foo'.
        if (found == std::end(options))
            return {Action::invalid, "unknown option '" + utf8::escapedControls(argv[i]) + "'", true};
        // No table entry maps to start, so any other action means an option came earlier.
        // Repeating the same one counts too: "--status --status" is refused.
        several = several || result.action != Action::start;
        result.action = found->action;
    }
    // Checked after the loop so that later arguments can still turn out to be unknown.
    if (several)
        return {Action::invalid, "one option at a time", false};
    return result;
}

int runCommandLine(const CommandLine &commandLine)
{
    switch (commandLine.action) {
    case CommandLine::Action::start:
        return 0;
    case CommandLine::Action::invalid:
        print(stderr, "pellow: " + commandLine.problem + "\n");
        // An unknown option gets the whole usage text, several options just the hint. Both go to
        // standard error, which keeps standard output free for real answers.
        print(stderr, commandLine.showUsage ? kHelp : "Try 'pellow --help'.\n");
        return CommandLine::kUsageError;
    case CommandLine::Action::help:
        print(stdout, kHelp);
        return 0;
    case CommandLine::Action::version:
        print(stdout, "pellow " PELLOW_VERSION "\n");
        return 0;
    case CommandLine::Action::switchDevices:
        return ask(InstanceChannel::kSwitch, false);
    case CommandLine::Action::release:
        return ask(InstanceChannel::kRelease, false);
    case CommandLine::Action::status:
        return ask(InstanceChannel::kStatus, true);
    }
    return 0;
}

std::string noPrivateFolderLine(const std::string &problem)
{
    return "pellow: No private folder for the instance lock: " + problem + ".\n";
}

} // namespace pellow
