#include "BareTcpRoundTrip.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace {

sockaddr_in loopback(quint16 port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// Reads until the delimiter or the end; true when the delimiter came.
bool readMessage(int fd)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0)
            return false;
        for (ssize_t i = 0; i < n; ++i)
            if (buffer[i] == '\0')
                return true;
    }
}

} // namespace

struct BareTcpRoundTrip::Server {
    int listenFd = -1;
    quint16 port = 0;
    QByteArray reply;
    std::atomic<bool> stopping{false};
    std::thread thread;

    void run()
    {
        while (!stopping) {
            const int fd = ::accept(listenFd, nullptr, nullptr);
            if (fd < 0)
                continue;
            if (readMessage(fd))
                (void)::send(fd, reply.constData(), size_t(reply.size()), MSG_NOSIGNAL);
            ::close(fd);
        }
    }
};

BareTcpRoundTrip::BareTcpRoundTrip(QByteArray reply) : server_(std::make_unique<Server>())
{
    server_->reply = std::move(reply);
    server_->listenFd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t length = sizeof address;
    ::bind(server_->listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address);
    ::listen(server_->listenFd, 16);
    ::getsockname(server_->listenFd, reinterpret_cast<sockaddr *>(&address), &length);
    server_->port = ntohs(address.sin_port);
    server_->thread = std::thread([this] { server_->run(); });
}

BareTcpRoundTrip::~BareTcpRoundTrip()
{
    server_->stopping = true;
    ::shutdown(server_->listenFd, SHUT_RDWR);
    ::close(server_->listenFd);
    // accept() may not return on a shut-down socket: one last connection wakes it.
    roundTrip(QByteArray("\0", 1));
    server_->thread.join();
}

bool BareTcpRoundTrip::roundTrip(const QByteArray &request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const sockaddr_in address = loopback(server_->port);
    bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0
              && ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size()
              && readMessage(fd);
    ::close(fd);
    return ok;
}
