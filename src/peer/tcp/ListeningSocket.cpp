/*
 * Opens the listening TCP socket and turns waiting connections into StreamSocket objects. The
 * notifier emits newConnection() when the descriptor becomes readable, and nextPendingConnection()
 * then takes one connection per call. acceptOne() tells apart an empty queue, an error of a single
 * connection, which it skips, and an error of accepting itself, which it records. A descriptor
 * held open on /dev/null is given up by acceptIntoReserve() when the process has no other left.
 */
#include "peer/tcp/ListeningSocket.h"

#include "peer/tcp/StreamSocket.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace pellow {

namespace {

// Asks the kernel to queue about this many finished connections ahead of accept().
constexpr int backlog = 50;

// Errors of one connection that accept() passes on (see accept(2)): the next
// connection may well be fine.
bool isConnectionError(int error)
{
    switch (error) {
    case ECONNABORTED:
    case ENETDOWN:
    case EPROTO:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

// Shortages that may pass: descriptors of the process or of the whole system, then kernel memory.
bool isResourceError(int error)
{
    return error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM;
}

int openReserve()
{
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

} // namespace

ListeningSocket::ListeningSocket(QObject *parent) : QObject(parent) {}

ListeningSocket::~ListeningSocket()
{
    // The notifier is a child and outlives this body, so it must stop watching before the
    // descriptor number is closed and can be given out again.
    if (notifier_)
        notifier_->setEnabled(false);
    if (descriptor_ >= 0)
        ::close(descriptor_);
    if (reserve_ >= 0)
        ::close(reserve_);
}

bool ListeningSocket::listen()
{
    if (descriptor_ >= 0)
        return true;
    // When both families fail, errorString_ holds the IPv4 error, since the second attempt
    // overwrites the first.
    if (!listenOn(AF_INET6) && !listenOn(AF_INET))
        return false;
    notifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ListeningSocket::newConnection);
    reserve_ = openReserve();
    return true;
}

bool ListeningSocket::listenOn(int family)
{
    const int descriptor = ::socket(family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        errorString_ = systemErrorText(errno);
        return false;
    }
    sockaddr_storage any;
    // Port 0 lets the system choose; getsockname() below reads back which port it was.
    const socklen_t length =
        PeerAddress::fromString(family == AF_INET6 ? QStringLiteral("::") : QStringLiteral("0.0.0.0"))
            .toSocketAddress(0, any);
    sockaddr_storage bound{};
    socklen_t boundLength = sizeof bound;
    // IPv4 peers arrive as IPv4-mapped addresses on the IPv6 socket.
    const int v6Only = 0;
    if ((family == AF_INET6 && ::setsockopt(descriptor, IPPROTO_IPV6, IPV6_V6ONLY, &v6Only, sizeof v6Only) < 0) ||
        ::bind(descriptor, reinterpret_cast<const sockaddr *>(&any), length) < 0 || ::listen(descriptor, backlog) < 0 ||
        ::getsockname(descriptor, reinterpret_cast<sockaddr *>(&bound), &boundLength) < 0) {
        // Taken before close(), which may change errno.
        errorString_ = systemErrorText(errno);
        ::close(descriptor);
        return false;
    }
    // Stored only after each step has succeeded, so a failed IPv6 attempt leaves nothing behind
    // for the IPv4 one.
    descriptor_ = descriptor;
    port_ = PeerAddress::portOf(bound);
    return true;
}

StreamSocket *ListeningSocket::nextPendingConnection()
{
    if (descriptor_ < 0)
        return nullptr;
    StreamSocket *socket = acceptOne();
    // acceptOne() has already emitted acceptError() for other failures, so each failure gives one
    // signal. acceptIntoReserve() has no such step: a shortage there shows only in
    // isOutOfResources().
    if (!socket && outOfResources_)
        Q_EMIT acceptError();
    return socket;
}

StreamSocket *ListeningSocket::acceptOne()
{
    outOfResources_ = false;
    for (;;) {
        sockaddr_storage peer{};
        socklen_t length = sizeof peer;
        const int accepted =
            ::accept4(descriptor_, reinterpret_cast<sockaddr *>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (accepted >= 0)
            return new StreamSocket(accepted, PeerAddress::fromSocketAddress(peer));
        const int error = errno;
        if (error == EAGAIN || error == EWOULDBLOCK)
            return nullptr;
        if (error == EINTR || isConnectionError(error))
            continue;
        errorString_ = systemErrorText(error);
        outOfResources_ = isResourceError(error);
        if (!outOfResources_) {
            // Nothing later will fix it, and the ready socket would wake us without end.
            notifier_->setEnabled(false);
            Q_EMIT acceptError();
        }
        return nullptr;
    }
}

// While off, new connections wait in the kernel's queue. Has no effect before listen() has made
// the notifier.
void ListeningSocket::setAccepting(bool accepting)
{
    if (notifier_)
        notifier_->setEnabled(accepting);
}

void ListeningSocket::deferAcceptUntilData(int seconds)
{
    if (descriptor_ >= 0)
        ::setsockopt(descriptor_, IPPROTO_TCP, TCP_DEFER_ACCEPT, &seconds, sizeof seconds);
}

// Closing the reserve frees exactly the descriptor that accept4() needs. After a success the
// reserve stays empty, and further calls return null until restoreReserve() has worked.
StreamSocket *ListeningSocket::acceptIntoReserve()
{
    if (descriptor_ < 0 || reserve_ < 0)
        return nullptr;
    ::close(reserve_);
    reserve_ = -1;
    StreamSocket *socket = acceptOne();
    // No connection took the freed descriptor, so it goes back into reserve at once.
    if (!socket)
        restoreReserve();
    return socket;
}

// May be called repeatedly: a reserve already held is kept, and false means that descriptors are
// still short.
bool ListeningSocket::restoreReserve()
{
    if (reserve_ < 0)
        reserve_ = openReserve();
    return reserve_ >= 0;
}

} // namespace pellow
