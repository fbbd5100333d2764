/*
 * Makes one blocking TCP round trip per connection, with plain socket calls on both ends. The
 * constructor opens the listener and publishes its port, and serve() then takes connections one
 * after another. bareRoundTrip() is the client of that exchange. Both ends use readMessage(), so a
 * message ends at its first NUL byte and whatever follows in the same read is dropped.
 */
#include "BareTcpRoundTrip.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Reads until the delimiter or the end; true when the delimiter came.
bool readMessage(int fd)
{
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        // Zero means the other end closed and a negative value is an error; either way the
        // delimiter did not come.
        if (n <= 0)
            return false;
        for (ssize_t i = 0; i < n; ++i)
            if (buffer[i] == '\0')
                return true;
    }
}

} // namespace

BareTcpServer::BareTcpServer(QByteArray reply) : reply_(std::move(reply))
{
    // Like QTcpServer on QHostAddress::Any: one IPv6 socket that takes IPv4 too.
    listenFd_ = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0)
        return;
    const int zero = 0;
    const int one = 1;
    ::setsockopt(listenFd_, IPPROTO_IPV6, IPV6_V6ONLY, &zero, sizeof zero);
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // The port stays zero, which lets the kernel pick a free one. getsockname() then overwrites
    // address with the port really bound.
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_any;
    socklen_t length = sizeof address;
    if (::bind(listenFd_, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(listenFd_, 50) != 0 || ::getsockname(listenFd_, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return;
    // Set only after every step worked, so an empty port_ tells the caller that listening failed.
    port_ = ntohs(address.sin6_port);
}

BareTcpServer::~BareTcpServer()
{
    if (listenFd_ >= 0)
        ::close(listenFd_);
}

void BareTcpServer::serve()
{
    for (;;) {
        const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        if (readMessage(fd))
            (void)::send(fd, reply_.constData(), size_t(reply_.size()), MSG_NOSIGNAL);
        ::close(fd);
    }
}

bool bareRoundTrip(quint16 port, const QByteArray &request)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The chain stops at the first step that fails, and a partly sent request counts as a failure.
    // MSG_NOSIGNAL turns a write to a closed connection into an error return where SIGPIPE would
    // end the process.
    const bool ok = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0 &&
                    ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size() &&
                    readMessage(fd);
    ::close(fd);
    return ok;
}
