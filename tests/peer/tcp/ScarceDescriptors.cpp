/*
 * Makes descriptors scarce for the listener tests and supplies clients that still work then. A
 * test works out a limit from the descriptors in use, sets it and may use up what is left, while
 * clients already hold their sockets. Plain system calls are used so that the number of
 * descriptors taken stays exact.
 */
#include "ScarceDescriptors.h"

#include <QDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace pellow::test {

namespace {

sockaddr_in loopback(const char *address, quint16 port)
{
    sockaddr_in target{};
    target.sin_family = AF_INET;
    target.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &target.sin_addr);
    return target;
}

} // namespace

DescriptorLimit::DescriptorLimit(long limit)
{
    rlimit current{};
    if (::getrlimit(RLIMIT_NOFILE, &current) != 0)
        return;
    saved_ = long(current.rlim_cur);
    // Only the soft limit changes; the untouched hard limit lets the destructor raise it again
    // without privileges.
    current.rlim_cur = rlim_t(limit);
    set_ = ::setrlimit(RLIMIT_NOFILE, &current) == 0;
}

DescriptorLimit::~DescriptorLimit()
{
    rlimit current{};
    if (!set_ || ::getrlimit(RLIMIT_NOFILE, &current) != 0)
        return;
    current.rlim_cur = rlim_t(saved_);
    ::setrlimit(RLIMIT_NOFILE, &current);
}

// Finds the limit below which exactly so many numbers are unused, counting gaps. With 0, 1, 2 and
// 5 open and 4 wanted, the gap gives 3 and 4, and two more after 5 make the limit 8.
long limitLeavingFree(int free)
{
    std::vector<int> open;
    const QStringList entries = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString &entry : entries)
        open.push_back(entry.toInt());
    // The directory lists names as text, with 10 before 2, but the gaps need numeric order.
    std::sort(open.begin(), open.end());
    long limit = 0;
    int unused = 0;
    for (const int fd : open) {
        if (unused + (fd - limit) >= free)
            break;
        unused += int(fd - limit);
        limit = fd + 1;
    }
    return limit + (free - unused);
}

DescriptorHog::DescriptorHog()
{
    for (;;) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            break;
        held_.push_back(fd);
    }
}

void DescriptorHog::release()
{
    for (const int fd : held_)
        ::close(fd);
    held_.clear();
}

int freeDescriptors()
{
    return DescriptorHog().taken();
}

PreparedClient::PreparedClient(const QHostAddress &source)
    : descriptor_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)), source_(source)
{
    const sockaddr_in from = loopback(source.toString().toLatin1().constData(), 0);
    ::bind(descriptor_, reinterpret_cast<const sockaddr *>(&from), sizeof from);
}

PreparedClient::~PreparedClient()
{
    if (descriptor_ >= 0)
        ::close(descriptor_);
}

bool PreparedClient::send(quint16 port, const QByteArray &bytes)
{
    const sockaddr_in to = loopback("127.0.0.1", port);
    // Succeeds once the kernel has queued the connection, even if the listener has not accepted
    // it. The socket turns non-blocking only afterwards, for poll().
    if (::connect(descriptor_, reinterpret_cast<const sockaddr *>(&to), sizeof to) != 0)
        return false;
    if (::send(descriptor_, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) != bytes.size())
        return false;
    return ::fcntl(descriptor_, F_SETFL, O_NONBLOCK) == 0;
}

bool PreparedClient::poll()
{
    char buffer[512];
    while (!closed_) {
        const ssize_t n = ::recv(descriptor_, buffer, sizeof buffer, 0);
        if (n > 0)
            received.append(buffer, n);
        else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            closed_ = true;
        else
            break;
    }
    return closed_;
}

ConnectionFlood::ConnectionFlood(quint16 port, int count)
{
    int fds[2];
    // Close-on-exec keeps a worker started meanwhile from inheriting the write end, which would
    // keep the child waiting.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    pid_ = ::fork();
    if (pid_ == 0) {
        // Only async-signal-safe calls from here: the parent has threads.
        ::close(fds[1]);
        const sockaddr_in to = loopback("127.0.0.1", port);
        for (int i = 0; i < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            ::connect(fd, reinterpret_cast<const sockaddr *>(&to), sizeof to);
            pollfd connected{fd, POLLOUT, 0};
            if (::poll(&connected, 1, 200) == 1)
                ::send(fd, "HEALTH_", 7, MSG_NOSIGNAL);
        }
        char byte;
        // Holds the connections open until the parent closes its end of the pipe and the read
        // returns 0.
        while (::read(fds[0], &byte, 1) < 0 && errno == EINTR) {
        }
        ::_exit(0);
    }
    ::close(fds[0]);
    release_ = fds[1];
}

ConnectionFlood::~ConnectionFlood()
{
    // Must come before waitpid(), as the child exits only after this close.
    if (release_ >= 0)
        ::close(release_);
    if (pid_ > 0)
        ::waitpid(pid_, nullptr, 0);
}

} // namespace pellow::test
