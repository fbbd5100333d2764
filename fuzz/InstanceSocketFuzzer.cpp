// What another process of this user writes to the running instance's
// control socket: the bytes go over a real Unix socket to the server, whose
// handler sees at most one command line; the client gets one answer line.
#include "FuzzSupport.h"
#include "app/ControlSocketServer.h"
#include "app/InstanceChannel.h"
#include "core/QtClock.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <cerrno>
#include <optional>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace pellow;
using fuzz::require;

namespace {

// A listening server on a socket in a temporary directory, with a handler that records each
// command it is given and answers "OK".
struct Instance {
    QTemporaryDir dir;
    sockaddr_un address{};
    int listening = -1;
    QList<QByteArray> commands;
    QObject context;
    QtClock clock{&context};
    std::unique_ptr<ControlSocketServer> server;

    Instance()
    {
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("pellow.socket")));
        // Strictly smaller, so that the zeroed address keeps a terminating NUL after the path.
        require(size_t(path.size()) < sizeof address.sun_path);
        std::copy(path.begin(), path.end(), address.sun_path);
        listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        require(::bind(listening, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0);
        require(::listen(listening, 16) == 0);
        server = std::make_unique<ControlSocketServer>(
            listening,
            [this](const QByteArray &command) {
                commands.append(command);
                return QByteArray("OK");
            },
            clock);
    }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // Static, so the application outlives this call and exists before the first input builds the
    // Instance, whose server runs on its events.
    static QCoreApplication application(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static Instance instance;
    instance.commands.clear();
    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    require(::connect(client, reinterpret_cast<const sockaddr *>(&instance.address), sizeof instance.address) == 0);
    size_t sent = 0;
    QByteArray answer;
    bool closed = false;
    // Until the server has answered and closed, feeding it what it takes.
    for (int turn = 0; !closed; ++turn) {
        require(turn < 100000);
        if (sent < size) {
            const ssize_t n = ::send(client, data + sent, size - sent, MSG_NOSIGNAL);
            if (n > 0)
                sent += size_t(n);
            else if (errno != EAGAIN)
                sent = size;
            if (sent == size)
                ::shutdown(client, SHUT_WR);
        } else if (turn == 0) {
            ::shutdown(client, SHUT_WR);
        }
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        pollfd readable{client, POLLIN, 0};
        if (::poll(&readable, 1, 0) > 0) {
            char buffer[4096];
            const ssize_t n = ::recv(client, buffer, sizeof buffer, 0);
            if (n > 0)
                answer.append(buffer, n);
            else if (n == 0 || errno != EAGAIN)
                closed = true;
        }
    }
    ::close(client);

    require(instance.commands.size() <= 1);
    // The line as the instance reads it: a last word that is a number is the
    // client's give-up moment, not part of the command.
    const QByteArray input = fuzz::bytes(data, size);
    const qsizetype end = input.indexOf('\n');
    std::optional<InstanceChannel::Request> request;
    if (end >= 0)
        request = InstanceChannel::parseRequest(std::string_view(input.constData(), size_t(end)));
    if (instance.commands.isEmpty()) {
        // Unheard: no answer, or a line whose give-up moment has passed.
        require(answer.isEmpty() ||
                (request && request->giveUpAt && answer == QByteArray(InstanceChannel::kTooLate) + '\n'));
    } else {
        const QByteArray &command = instance.commands.first();
        require(request && command == QByteArray::fromStdString(request->command));
        require(command.size() <= 64 && !command.contains('\n'));
        require(answer == "OK\n");
    }
    return 0;
}
