#include "app/Application.h"

#include "app/CommandLine.h"
#include "app/DisplayChoice.h"
#include "app/PellowApplication.h"
#include "app/RuntimeFolder.h"
#include "app/SingleInstance.h"
#include "app/Uninstaller.h"
#include "core/FreedMemory.h"
#include "core/Log.h"

#include <QDBusConnection>

#include <QApplication>
#include <QSocketNotifier>
#include <QThreadPool>

#include <csignal>
#include <cstdio>
#include <optional>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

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
        const SingleInstance::Claim claim = instance.claim();
        if (claim == SingleInstance::Claim::thisProcess)
            return std::nullopt;
        if (claim == SingleInstance::Claim::unavailable) {
            std::fprintf(stderr, "pellow: The instance lock cannot be taken: %s.\n", instance.problem().c_str());
            return CommandLine::kNotRunning;
        }
        const InstanceChannel::Reply reply = channel.ask(InstanceChannel::kShowPopover);
        if (reply.outcome == InstanceChannel::Reply::Outcome::answered)
            return 0;
        if (reply.outcome == InstanceChannel::Reply::Outcome::notAnswering)
            break;
    }
    std::fputs("pellow: Pellow is already running but does not answer.\n", stderr);
    return CommandLine::kNotRunning;
}

// Without a display only a running Pellow can be shown; nothing is made here.
int leaveWithoutDisplay(const DisplayChoice &display)
{
    const RuntimeFolder folder = RuntimeFolder::forUser(false);
    if (folder.outcome == RuntimeFolder::Outcome::found &&
        InstanceChannel(folder.path).ask(InstanceChannel::kShowPopover).outcome ==
            InstanceChannel::Reply::Outcome::answered)
        return 0;
    std::fputs(display.problem.toLocal8Bit().constData(), stderr);
    return CommandLine::kNotRunning;
}

// The arguments Qt gets: the process's, and the platform that was found.
class QtArguments {
public:
    QtArguments(int argc, char **argv, const QString &platform)
    {
        for (int i = 0; i < argc; ++i)
            texts_.emplace_back(argv[i]);
        if (!platform.isEmpty()) {
            texts_.emplace_back("-platform");
            texts_.push_back(platform.toStdString());
        }
        for (std::string &text : texts_)
            pointers_.push_back(text.data());
        pointers_.push_back(nullptr);
        count = static_cast<int>(texts_.size());
    }
    char **vector() { return pointers_.data(); }
    int count = 0;

private:
    std::vector<std::string> texts_;
    std::vector<char *> pointers_;
};

} // namespace

int runApplication(int argc, char **argv, const UserInterfaceFactory &makeUserInterface)
{
    // A second start needs no display and starts nothing; the options were
    // answered by the executable.
    const DisplayChoice display = DisplayChoice::forSession();
    if (!display.found)
        return leaveWithoutDisplay(display);
    const RuntimeFolder folder = RuntimeFolder::forUser(true);
    if (folder.outcome != RuntimeFolder::Outcome::found) {
        std::fputs(noPrivateFolderLine(folder.problem).c_str(), stderr);
        return CommandLine::kNotRunning;
    }
    const InstanceChannel channel(folder.path);
    SingleInstance instance(channel);
    if (const std::optional<int> status = showRunningInstance(instance, channel))
        return *status;

    // Before Qt starts its threads.
    useOneHeap();
    QtArguments arguments(argc, argv, display.platform);
    QApplication app(arguments.count, arguments.vector());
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
                   QDBusConnection::sessionBus(), pellow.clock());
    app.exec();
    return 0;
}

} // namespace pellow
