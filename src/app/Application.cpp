#include "Application.h"

#include "CommandLine.h"
#include "PellowApplication.h"
#include "SingleInstance.h"
#include "Uninstaller.h"
#include "core/Log.h"

#include <QDBusConnection>

#include <QApplication>
#include <QThreadPool>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <optional>
#include <sys/socket.h>
#include <unistd.h>

namespace pellow {

namespace {

int signalPipe[2] = {-1, -1};

void onTerminationSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, so the process leaves in order.
void quitOnTerminationSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, qApp);
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, &QCoreApplication::quit);
    struct sigaction action {};
    action.sa_handler = onTerminationSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

// A second start: the running Pellow shows its popover. Nothing when this
// process has become the one instance (the other ended meanwhile).
std::optional<int> showRunningInstance(SingleInstance &instance, const InstanceChannel &channel)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (instance.claim() == SingleInstance::Claim::thisProcess)
            return std::nullopt;
        const InstanceChannel::Reply reply = channel.ask(InstanceChannel::kShowPopover);
        if (reply.outcome == InstanceChannel::Reply::Outcome::answered)
            return 0;
        if (reply.outcome == InstanceChannel::Reply::Outcome::notAnswering)
            break;
    }
    std::fputs("pellow: Pellow is already running but does not answer.\n", stderr);
    return CommandLine::kNotRunning;
}

} // namespace

int runApplication(int argc, char **argv, const UserInterfaceFactory &makeUserInterface)
{
    // The options and a second start need no display and start nothing.
    const CommandLine commandLine = CommandLine::parse(argc, argv);
    reportIgnoredArguments(commandLine);
    if (commandLine.action != CommandLine::Action::start)
        return runCommandLine(commandLine);
    const InstanceChannel channel = InstanceChannel::forUser();
    SingleInstance instance(channel);
    if (const std::optional<int> status = showRunningInstance(instance, channel))
        return *status;

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Pellow"));
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLOW_VERSION));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(Uninstaller::kFallbackIdentifier));
    QGuiApplication::setDesktopFileName(QStringLiteral("pellow"));
    // Hiding the popover closes Pellow's last window; the tray utility stays.
    QApplication::setQuitOnLastWindowClosed(false);
    // Qt's raster drawing hands large fills to the global thread pool, sized
    // to every core and ending threads idle for 30 s: a tray utility's few
    // paints then made threads anew at each switch. One kept thread is plenty.
    QThreadPool::globalInstance()->setMaxThreadCount(1);
    QThreadPool::globalInstance()->setExpiryTimeout(-1);
    log::installHandler();
    quitOnTerminationSignals();

    PellowApplication pellow(makeUserInterface);
    pellow.applicationDidFinishLaunching();
    RemoteCommands &commands = pellow.remoteCommands();
    instance.serve([&commands](const QByteArray &command) { return commands.run(command); },
                   QDBusConnection::sessionBus());
    app.exec();
    return 0;
}

} // namespace pellow
