#include "app/ControlSocketServer.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace pellow {

namespace {

// A command is one short line; a client that says nothing more is let go.
constexpr qsizetype kMaxCommandLength = 64;
constexpr int kIdleLimitMs = 5000;

bool isSameUser(int fd)
{
    ucred credentials{};
    socklen_t size = sizeof credentials;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &size) == 0 && credentials.uid == ::geteuid();
}

// The answer is small: it fits the socket's buffer at once.
void sendAll(int fd, const QByteArray &bytes)
{
    qsizetype sent = 0;
    while (sent < bytes.size()) {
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
    Connection(int fd, const Handler &handler, QObject *parent)
        : QObject(parent), fd_(fd), handler_(handler), notifier_(fd, QSocketNotifier::Read, this)
    {
        connect(&notifier_, &QSocketNotifier::activated, this, &Connection::read);
        QTimer::singleShot(kIdleLimitMs, this, &QObject::deleteLater);
    }
    ~Connection() override { ::close(fd_); }

private:
    void read()
    {
        char buffer[kMaxCommandLength + 1];
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR)
            return;
        if (n <= 0) {
            finish();
            return;
        }
        line_.append(buffer, n);
        const qsizetype end = line_.indexOf('\n');
        if (end < 0) {
            if (line_.size() > kMaxCommandLength)
                finish();
            return;
        }
        QByteArray answer = handler_(line_.left(end).trimmed());
        sendAll(fd_, (answer.isEmpty() ? QByteArray("ERROR unknown command") : answer) + '\n');
        finish();
    }

    void finish()
    {
        notifier_.setEnabled(false);
        deleteLater();
    }

    int fd_;
    const Handler &handler_;
    QSocketNotifier notifier_;
    QByteArray line_;
};

ControlSocketServer::ControlSocketServer(int listeningFd, Handler handler, QObject *parent)
    : QObject(parent), listeningFd_(listeningFd), handler_(std::move(handler)),
      notifier_(new QSocketNotifier(listeningFd, QSocketNotifier::Read, this))
{
    connect(notifier_, &QSocketNotifier::activated, this, &ControlSocketServer::acceptConnections);
}

ControlSocketServer::~ControlSocketServer() = default;

void ControlSocketServer::acceptConnections()
{
    for (;;) {
        const int fd = ::accept4(listeningFd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0)
            return;
        if (!isSameUser(fd)) {
            ::close(fd);
            continue;
        }
        new Connection(fd, handler_, this);
    }
}

} // namespace pellow
