#include "app/CommandLine.h"

#include "app/InstanceChannel.h"
#include "app/StatusReport.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdio>
#include <cstring>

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
    "Exit status: 0 done, 64 more than one option, 69 Pellow is not running or\n"
    "does not answer.\n";

void printTo(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
}

int ask(const char *command, bool printStatus)
{
    const InstanceChannel::Reply reply = InstanceChannel::forUser().ask(command);
    switch (reply.outcome) {
    case InstanceChannel::Reply::Outcome::notRunning:
        printTo(stderr, QStringLiteral("pellow: Pellow is not running.\n"));
        return CommandLine::kNotRunning;
    case InstanceChannel::Reply::Outcome::notAnswering:
        printTo(stderr, QStringLiteral("pellow: Pellow is running but does not answer.\n"));
        return CommandLine::kNotRunning;
    case InstanceChannel::Reply::Outcome::answered:
        break;
    }
    if (printStatus)
        printTo(stdout, formatStatusReport(QJsonDocument::fromJson(reply.text).object()));
    return 0;
}

} // namespace

CommandLine CommandLine::parse(int argc, char **argv)
{
    static const struct {
        const char *option;
        Action action;
    } options[] = {
        {"--switch", Action::switchDevices}, {"--release", Action::release}, {"--status", Action::status},
        {"--help", Action::help},            {"-h", Action::help},           {"--version", Action::version},
    };
    CommandLine result;
    for (int i = 1; i < argc; ++i) {
        const auto *found = std::find_if(std::begin(options), std::end(options),
                                         [&](const auto &o) { return std::strcmp(o.option, argv[i]) == 0; });
        if (found == std::end(options)) {
            result.ignored.append(QString::fromLocal8Bit(argv[i]));
            continue;
        }
        if (result.action != Action::start)
            return {Action::invalid, QStringLiteral("one option at a time"), {}};
        result.action = found->action;
    }
    return result;
}

void reportIgnoredArguments(const CommandLine &commandLine)
{
    for (const QString &argument : commandLine.ignored)
        printTo(stderr, QStringLiteral("pellow: ignoring unknown argument '%1'\n").arg(argument));
}

int runCommandLine(const CommandLine &commandLine)
{
    switch (commandLine.action) {
    case CommandLine::Action::start:
        return 0;
    case CommandLine::Action::invalid:
        printTo(stderr, QStringLiteral("pellow: %1\nTry 'pellow --help'.\n").arg(commandLine.problem));
        return CommandLine::kUsageError;
    case CommandLine::Action::help:
        printTo(stdout, QString::fromLatin1(kHelp));
        return 0;
    case CommandLine::Action::version:
        printTo(stdout, QStringLiteral("pellow %1\n").arg(QStringLiteral(PELLOW_VERSION)));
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

} // namespace pellow
