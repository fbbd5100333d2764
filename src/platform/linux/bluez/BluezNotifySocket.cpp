/*
 * Sends packets through one end of a socket pair and watches that end for the peer's going. send()
 * tries once and reports sent, full or closed; after full, the write notifier is armed for one
 * writable(). A read that finds the peer gone and a send that fails both end in close(), after
 * which fd_ is -1 and further sends return closed.
 */
#include "platform/linux/bluez/BluezNotifySocket.h"

#include <cerrno>
#include <sys/socket.h>
#include <unistd.h>

namespace pellow::bluez {

std::unique_ptr<BluezNotifySocket> BluezNotifySocket::create(int &remoteFd, QObject *parent)
{
    int fds[2];
    // SOCK_SEQPACKET keeps packet boundaries, which a byte stream would not: packets of 3 and 5
    // bytes arrive as two reads.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0)
        return nullptr;
    remoteFd = fds[1];
    return std::unique_ptr<BluezNotifySocket>(new BluezNotifySocket(fds[0], parent));
}

BluezNotifySocket::BluezNotifySocket(int fd, QObject *parent)
    : QObject(parent), fd_(fd), readable_(fd, QSocketNotifier::Read), room_(fd, QSocketNotifier::Write)
{
    // Off until a send finds the socket full; a socket with room would otherwise fire it again and
    // again.
    room_.setEnabled(false);
    connect(&room_, &QSocketNotifier::activated, this, [this] {
        room_.setEnabled(false);
        Q_EMIT writable();
    });
    // bluetoothd never writes notifications back; readable means its end is closed
    // (newer releases send a confirmation byte for indications, read and dropped here).
    connect(&readable_, &QSocketNotifier::activated, this, [this] {
        char byte;
        const ssize_t got = ::recv(fd_, &byte, sizeof byte, MSG_DONTWAIT);
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
            close();
            Q_EMIT closed();
        }
    });
}

BluezNotifySocket::~BluezNotifySocket()
{
    if (fd_ >= 0)
        ::close(fd_);
}

BluezNotifySocket::Sent BluezNotifySocket::send(const QByteArray &packet)
{
    if (fd_ < 0)
        return Sent::closed;
    const ssize_t sent = ::send(fd_, packet.constData(), size_t(packet.size()), MSG_DONTWAIT | MSG_NOSIGNAL);
    if (sent == packet.size())
        return Sent::sent;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        room_.setEnabled(true);
        return Sent::full;
    }
    close();
    return Sent::closed;
}

void BluezNotifySocket::close()
{
    if (fd_ < 0)
        return;
    // The notifiers go off before the descriptor is closed, as the system may give its number to
    // another file at once.
    readable_.setEnabled(false);
    room_.setEnabled(false);
    ::close(fd_);
    fd_ = -1;
}

} // namespace pellow::bluez
