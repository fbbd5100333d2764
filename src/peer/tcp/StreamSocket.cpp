/*
 * Drives a non-blocking TCP connection from the event loop. Arriving bytes go through
 * readNotified() into readBuffer_ and are announced by readyRead(); outgoing ones wait in
 * writeBuffer_, which sendQueued() empties at once or when the descriptor becomes writable again.
 * state_ decides which calls take effect, and Closing means that queued bytes still go out before
 * the descriptor is closed. Signal handlers may close or even delete the socket, so an emit is
 * either the last step or followed by a QPointer check.
 */
#include "peer/tcp/StreamSocket.h"

#include <QPointer>
#include <QSocketNotifier>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

namespace pellow {

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

StreamSocket::StreamSocket(QObject *parent) : QObject(parent) {}

// An accepted socket is connected from the start but does not watch for data until readNotified()
// has run once.
StreamSocket::StreamSocket(int descriptor, const PeerAddress &peer, QObject *parent)
    : QObject(parent), descriptor_(descriptor), state_(State::Connected), peer_(peer), watchingReads_(false)
{
}

StreamSocket::~StreamSocket()
{
    closeDescriptor();
}

void StreamSocket::connectToHost(const QString &host, quint16 port)
{
    const PeerAddress address = PeerAddress::fromString(host);
    if (address.isNull()) {
        failLater(QStringLiteral("\"%1\" is not a numeric IP address").arg(host));
        return;
    }
    const int descriptor = ::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (descriptor < 0) {
        failLater(systemErrorText(errno));
        return;
    }
    peer_ = address;
    descriptor_ = descriptor;
    state_ = State::Connecting;
    sockaddr_storage target;
    const socklen_t length = address.toSocketAddress(port, target);
    // EINTR: the connection goes on in the background, like EINPROGRESS.
    if (::connect(descriptor_, reinterpret_cast<const sockaddr *>(&target), length) < 0 && errno != EINPROGRESS &&
        errno != EINTR) {
        // Saved before closeDescriptor(), which may change errno.
        const int error = errno;
        closeDescriptor();
        failLater(systemErrorText(error));
        return;
    }
    // On loopback the handshake is over before connect() returns: no need
    // to wait a turn of the event loop to hear it. Failures still wait.
    pollfd ready{descriptor_, POLLOUT, 0};
    // The comparison is exact: with POLLERR or POLLHUP also set the attempt has failed, and that
    // is left to the write notifier. On success connected() is emitted before this method returns,
    // so handlers must be in place before the call.
    if (::poll(&ready, 1, 0) == 1 && ready.revents == POLLOUT)
        finishConnecting();
    else
        watchWrites(true); // writable: the attempt has ended, one way or the other
}

// The notifiers are made when first needed: a connection that is read,
// answered and closed at once never registers one with the event loop.
void StreamSocket::watchWrites(bool on)
{
    if (!writeNotifier_) {
        if (!on)
            return;
        writeNotifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Write, this);
        connect(writeNotifier_, &QSocketNotifier::activated, this, &StreamSocket::writeNotified);
    }
    writeNotifier_->setEnabled(on);
}

// Zero or less means no bound. A bound at or below what is already buffered pauses reading until
// read() makes room.
void StreamSocket::setReadBufferSize(qint64 size)
{
    readBufferSize_ = size;
    updateReadNotifier();
}

QByteArray StreamSocket::read(qint64 maxSize)
{
    QByteArray bytes;
    // Taking everything hands over the buffer itself; only a partial read copies bytes and moves
    // the rest forward.
    if (maxSize >= readBuffer_.size()) {
        bytes.swap(readBuffer_);
    } else {
        bytes = readBuffer_.left(maxSize);
        readBuffer_.remove(0, maxSize);
    }
    // Reading paused by a full buffer resumes here.
    updateReadNotifier();
    return bytes;
}

// True means queued, not sent: a send that fails at once still returns true and is reported
// through errorOccurred().
bool StreamSocket::write(const QByteArray &bytes)
{
    if (state_ != State::Connected) {
        errorString_ = QStringLiteral("The socket is not connected");
        return false;
    }
    // If bytes were already waiting, the write notifier is on and the new ones follow behind them
    // in order.
    const bool idle = writeBuffer_.isEmpty();
    writeBuffer_.append(bytes);
    if (idle)
        sendQueued();
    return true;
}

void StreamSocket::flush()
{
    if ((state_ == State::Connected || state_ == State::Closing) && !writeBuffer_.isEmpty())
        sendQueued();
}

void StreamSocket::disconnectFromHost()
{
    if (state_ != State::Connected)
        return;
    // From here write() refuses new bytes, while those already queued still go out.
    state_ = State::Closing;
    if (!writeBuffer_.isEmpty())
        return; // sendQueued() ends it
    closeDescriptor();
    state_ = State::Unconnected;
    Q_EMIT disconnected();
}

// Emits nothing, unlike disconnectFromHost(), and discards unread and unsent bytes. Clearing
// failurePending_ also silences a failure that failLater() has queued.
void StreamSocket::abort()
{
    failurePending_ = false;
    closeDescriptor();
    state_ = State::Unconnected;
    readBuffer_.clear();
    writeBuffer_.clear();
}

void StreamSocket::readNotified()
{
    if (state_ != State::Connected && state_ != State::Closing)
        return;
    watchingReads_ = true;
    // Straight into a chunk, as much as there is room for: no call to ask
    // first how much has arrived. A read of nothing is how the peer's close shows.
    char chunk[16384];
    ssize_t received = 0;
    int error = 0;
    bool took = false;
    bool full = false;
    for (;;) {
        qint64 room = qint64(sizeof chunk);
        // With a bound of 20000 and an empty buffer, the first recv() asks for 16384 bytes and the
        // second for 3616; then room is 0 and the loop ends as full.
        if (readBufferSize_ > 0)
            room = std::min(room, readBufferSize_ - readBuffer_.size());
        full = room <= 0;
        if (full)
            break;
        do {
            received = ::recv(descriptor_, chunk, size_t(room), 0);
        } while (received < 0 && errno == EINTR);
        // Kept because later calls may change errno; it has a meaning only when received is
        // negative.
        error = errno;
        if (received <= 0)
            break;
        readBuffer_.append(chunk, received);
        took = true;
        // A short read means that nothing more was waiting, which saves a call that would only
        // return EAGAIN.
        if (received < room)
            break;
    }
    if (took) {
        // A close or error after the data shows again on the next turn.
        // After the handlers: they may have read it all, or closed.
        QPointer<StreamSocket> self(this);
        delivering_ = true;
        Q_EMIT readyRead();
        if (!self)
            return;
        delivering_ = false;
        // Catches up on the notifier that was held back while delivering_ was set. A connection
        // ended by its handler gets none.
        updateReadNotifier();
    } else if (full) {
        updateReadNotifier(); // no room: nothing was read
    } else if (received == 0) {
        fail(Error::RemoteClosed, QStringLiteral("The peer closed the connection"));
    } else if (error == ECONNRESET) {
        fail(Error::RemoteClosed, systemErrorText(error));
    } else if (error != EAGAIN && error != EWOULDBLOCK) {
        fail(Error::Other, systemErrorText(error));
    } else {
        updateReadNotifier();
    }
}

void StreamSocket::writeNotified()
{
    if (state_ == State::Connecting)
        finishConnecting();
    else if (state_ == State::Connected || state_ == State::Closing)
        sendQueued();
}

void StreamSocket::finishConnecting()
{
    int error = 0;
    socklen_t length = sizeof error;
    // A non-blocking connect() leaves its result in SO_ERROR, where 0 means connected.
    if (::getsockopt(descriptor_, SOL_SOCKET, SO_ERROR, &error, &length) < 0)
        error = errno;
    if (error != 0) {
        fail(Error::Other, systemErrorText(error));
        return;
    }
    // Must come before updateReadNotifier(), which watches only an open connection.
    state_ = State::Connected;
    // An idle connection is nearly always writable, so a notifier left on would fire turn after
    // turn.
    watchWrites(false);
    updateReadNotifier();
    Q_EMIT connected();
}

void StreamSocket::sendQueued()
{
    qint64 sent = 0;
    while (sent < writeBuffer_.size()) {
        // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE,
        // which ends the process by default.
        const ssize_t n =
            ::send(descriptor_, writeBuffer_.constData() + sent, size_t(writeBuffer_.size() - sent), MSG_NOSIGNAL);
        if (n >= 0) {
            sent += n;
            continue;
        }
        const int error = errno;
        if (error == EINTR)
            continue;
        if (error == EAGAIN || error == EWOULDBLOCK)
            break;
        fail(error == EPIPE || error == ECONNRESET ? Error::RemoteClosed : Error::Other, systemErrorText(error));
        return;
    }
    // With 10 bytes queued, of which send() takes 6 before EAGAIN, 4 stay, the write notifier goes
    // on and bytesWritten(6) is emitted. Buffer and notifier are settled first because a handler
    // may write again or disconnect.
    writeBuffer_.remove(0, sent);
    watchWrites(!writeBuffer_.isEmpty());
    if (sent > 0) {
        QPointer<StreamSocket> self(this);
        Q_EMIT bytesWritten(sent);
        if (!self)
            return;
    }
    // Looked at again after the handlers: if one called disconnectFromHost() with the buffer
    // empty, the state is already Unconnected and disconnected() is not emitted twice.
    if (state_ == State::Closing && writeBuffer_.isEmpty()) {
        closeDescriptor();
        state_ = State::Unconnected;
        Q_EMIT disconnected();
    }
}

void StreamSocket::updateReadNotifier()
{
    const bool open = state_ == State::Connected || state_ == State::Closing;
    // When the buffer is full, further data stays in the kernel and TCP flow control slows the
    // sender.
    const bool wanted = watchingReads_ && open && (readBufferSize_ <= 0 || readBuffer_.size() < readBufferSize_);
    if (!readNotifier_) {
        // While readyRead() is handled the connection may well end.
        if (!wanted || delivering_)
            return;
        readNotifier_ = new QSocketNotifier(descriptor_, QSocketNotifier::Read, this);
        connect(readNotifier_, &QSocketNotifier::activated, this, &StreamSocket::readNotified);
    }
    readNotifier_->setEnabled(wanted);
}

void StreamSocket::fail(Error error, const QString &text)
{
    // A failed connection attempt was never open, so it gives errorOccurred() without
    // disconnected(). The state changes before either signal, so handlers find the socket already
    // closed. readBuffer_ is kept: bytes that had arrived can still be read.
    const bool wasOpen = state_ == State::Connected || state_ == State::Closing;
    closeDescriptor();
    state_ = State::Unconnected;
    writeBuffer_.clear();
    errorString_ = text;
    QPointer<StreamSocket> self(this);
    Q_EMIT errorOccurred(error);
    if (self && wasOpen)
        Q_EMIT disconnected();
}

void StreamSocket::failLater(const QString &text)
{
    state_ = State::Unconnected;
    failurePending_ = true;
    // Queued so that connectToHost() returns before its caller hears of the failure. With this
    // object as context, the call is dropped if the socket is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, text] {
            if (!std::exchange(failurePending_, false))
                return; // aborted meanwhile
            errorString_ = text;
            Q_EMIT errorOccurred(Error::Other);
        },
        Qt::QueuedConnection);
}

void StreamSocket::closeDescriptor()
{
    // Both notifiers stop before close(), since the system may give the same number to the next
    // descriptor opened.
    if (readNotifier_)
        readNotifier_->setEnabled(false);
    if (writeNotifier_)
        writeNotifier_->setEnabled(false);
    if (descriptor_ >= 0)
        ::close(descriptor_);
    // Makes a second call harmless, such as the destructor's after abort().
    descriptor_ = -1;
}

} // namespace pellow
