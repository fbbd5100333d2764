/*
 * Serves short requests on a listening socket from the event loop, without threads. The listening
 * notifier triggers accepting, each accepted client becomes a child object that reads a line,
 * passes it to the handler and deletes itself, and its destructor reports back so that the count
 * of open clients falls. That count and the pause flag together decide whether the listening
 * notifier is on: it is off while the server is full or short of resources, and whichever
 * condition ends last turns it on again.
 */
#include "app/ControlSocketServer.h"

#include "app/InstanceChannel.h"
#include "core/Log.h"

#include <QSocketNotifier>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace pellow {

namespace {

// A request is one short line.
constexpr qsizetype kMaxRequestLength = 64;

// The kernel supplies these credentials, not the client. A failed lookup counts as a different
// user.
bool isSameUser(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::geteuid();
}

// The client closed its end: it is no longer waiting for the answer.
bool clientHasLeft(int fd)
{
    // Zero means end of stream; a client that is still waiting gives -1 with nothing to read.
    // Peeking leaves any further bytes in place.
    char byte;
    return ::recv(fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

// These errors leave the client in the backlog, so the listening socket stays readable and an
// immediate retry would fail the same way.
bool isResourceError(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

// The answer is small: it fits the socket's buffer at once.
void sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL turns a write to a closed client into an error; otherwise SIGPIPE could end
        // the process.
        const ssize_t n = ::send(fd, bytes.constData() + sent, static_cast<size_t>(bytes.size() - sent), MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;
        sent += n;
    }
}

} // namespace

// One client: read its line, answer, close. Deletes itself.
class ControlSocketServer::Connection : public QObject {
public:
    Connection(int fd, ControlSocketServer &server)
        : QObject(&server), fd_(fd), server_(server), notifier_(fd, QSocketNotifier::Read, this)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, &Connection::read);
        // Set once and not renewed by partial input, so a client that sends its line byte by byte
        // is also dropped after the limit.
        idle_ = server.clock_.schedule(kIdleLimit, [this] { finish(); });
        // A client writes its line as it connects: it is usually here already.
        read();
    }
    ~Connection() override
    {
        // The task's callback holds this object, so it must not outlive it.
        idle_.cancel();
        ::close(fd_);
        server_.connectionClosed();
    }

private:
    void read()
    {
        // A finished connection exists until the event loop deletes it, and must not answer a
        // second time.
        if (done_)
            return;
        char buffer[kMaxRequestLength + 1];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        if (n <= 0) {
            finish();
            return;
        }
        line_.append(buffer, n);
        const qsizetype end = line_.indexOf('\n');
        if (end < 0) {
            // Without a newline, 64 bytes still wait for more, while 65 end the connection with no
            // reply.
            if (line_.size() > kMaxRequestLength)
                finish();
            return;
        }
        // Anything after the first newline is ignored.
        answer(InstanceChannel::parseRequest(std::string_view(line_.constData(), static_cast<size_t>(end))));
        finish();
    }

    void answer(const InstanceChannel::Request &request)
    {
        const QByteArray command = QByteArray::fromStdString(request.command);
        if (request.giveUpAt && InstanceChannel::monotonicMillis() > *request.giveUpAt) {
            // The command is the client's text; percent encoding keeps control characters and line
            // breaks out of the log.
            log::info(log::AppDelegate, "%{public}s request not carried out: its client had given up",
                      QString::fromLatin1(command.toPercentEncoding()));
            sendAll(fd_, QByteArray(InstanceChannel::kTooLate) + '\n');
            return;
        }
        // Checked right before the handler runs, because a request may have effects that nobody is
        // waiting for any more.
        if (clientHasLeft(fd_)) {
            log::info(log::AppDelegate, "%{public}s request not carried out: its client has left",
                      QString::fromLatin1(command.toPercentEncoding()));
            return;
        }
        const QByteArray reply = server_.handler_(command);
        sendAll(fd_, (reply.isEmpty() ? QByteArray("ERROR unknown command") : reply) + '\n');
    }

    void finish()
    {
        done_ = true;
        // Unread bytes or a closed client would otherwise keep waking the notifier until the
        // deletion.
        notifier_.setEnabled(false);
        // Deletion is deferred because this runs inside the object's own slot, its timer callback
        // or even its constructor.
        deleteLater();
    }

    int fd_;
    ControlSocketServer &server_;
    QSocketNotifier notifier_;
    QByteArray line_;
    ScheduledTask idle_;
    bool done_ = false;
};

ControlSocketServer::ControlSocketServer(int listeningFd, Handler handler, Clock &clock, QObject *parent)
    : QObject(parent), listeningFd_(listeningFd), handler_(std::move(handler)), clock_(clock),
      notifier_(new QSocketNotifier(listeningFd, QSocketNotifier::Read, this))
{
    connect(notifier_, &QSocketNotifier::activated, this, &ControlSocketServer::acceptConnections);
}

ControlSocketServer::~ControlSocketServer()
{
    resume_.cancel();
    // Deleting it takes it out of the children, so it isn't deleted twice below. The null pointer
    // then tells connectionClosed not to turn it on.
    delete notifier_;
    notifier_ = nullptr;
    // The connections, all that is left of the children, go while the count
    // they report to still exists.
    const QObjectList connections = children();
    qDeleteAll(connections);
}

void ControlSocketServer::acceptConnections()
{
    while (open_ < kMaxConnections) {
        const int fd = ::accept4(listeningFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            const int error = errno;
            // This one client was lost or the call was interrupted; others may still be waiting.
            if (error == EINTR || error == ECONNABORTED)
                continue;
            if (isResourceError(error)) {
                // Logged once per shortage; the next successful accept arms the message again.
                if (!std::exchange(shortageLogged_, true))
                    log::error(log::AppDelegate, "Control socket cannot accept: %{public}s",
                               QString::fromLocal8Bit(std::strerror(error)));
                pauseAccepting();
            }
            return;
        }
        shortageLogged_ = false;
        if (!isSameUser(fd)) {
            ::close(fd);
            continue;
        }
        // Counted before construction, since the destructor takes one off again.
        ++open_;
        new Connection(fd, *this);
    }
    // Full: the next client waits in the backlog until a connection is done.
    notifier_->setEnabled(false);
}

void ControlSocketServer::connectionClosed()
{
    --open_;
    // During a pause the notifier stays off even when a place becomes free; the resume task turns
    // it on.
    if (notifier_ && !paused_ && open_ < kMaxConnections)
        notifier_->setEnabled(true);
}

void ControlSocketServer::pauseAccepting()
{
    notifier_->setEnabled(false);
    if (std::exchange(paused_, true))
        return;
    resume_ = clock_.schedule(kAcceptPause, [this] {
        paused_ = false;
        // If the server is full at this moment, the next connectionClosed turns the notifier on,
        // as the pause is already over.
        if (open_ < kMaxConnections) {
            notifier_->setEnabled(true);
            acceptConnections();
        }
    });
}

} // namespace pellow
