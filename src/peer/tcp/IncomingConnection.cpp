/*
 * Takes one accepted connection from its first bytes to its close. start() reads what is already
 * there, readAvailable() feeds the frame reader, and the complete message goes through
 * handleMessage() to the handler, whose answer comes back to reply(). Once the answer is written
 * the socket disconnects, which leads to close(); socket errors, bad messages and the deadline end
 * there too.
 */
#include "peer/tcp/IncomingConnection.h"

#include "core/Log.h"
#include "peer/protocol/MessageCodec.h"
#include "peer/tcp/SocketFraming.h"
#include "peer/tcp/StreamSocket.h"

#include <QPointer>

namespace pellow {

IncomingConnection::IncomingConnection(StreamSocket *socket, Clock &clock, MessageHandler handler, bool fromSavedPeer,
                                       QObject *parent)
    : QObject(parent), socket_(socket), clock_(clock), accepted_(clock.monotonicNow()), handler_(std::move(handler)),
      fromSavedPeer_(fromSavedPeer)
{
    socket_->setParent(this);
    // Bounds what is taken in ahead of us; reading stops after the first message.
    socket_->setReadBufferSize(TcpFraming::maxReadSize);
    connect(socket_, &StreamSocket::readyRead, this, &IncomingConnection::readAvailable);
    connect(socket_, &StreamSocket::disconnected, this, &IncomingConnection::close);
    // The socket reports an error before its disconnected(), so this close() comes first and the
    // second one finds closed_ set.
    connect(socket_, &StreamSocket::errorOccurred, this, [this](StreamSocket::Error error) {
        if (error != StreamSocket::Error::RemoteClosed && !replied_)
            log::error(log::NetworkService, "Listener receive error: %@", socket_->errorString());
        close();
    });
}

bool IncomingConnection::start()
{
    // While this is set close() does not call deleteLater(), because the caller of start() deletes
    // the object on false.
    starting_ = true;
    socket_->readArrived();
    starting_ = false;
    if (closed_)
        return false;
    // Most requests are answered by now and need no deadline.
    if (!replied_)
        armDeadline();
    return true;
}

void IncomingConnection::armDeadline()
{
    QPointer<IncomingConnection> self(this);
    // Counted from construction, not from here: a connection accepted 0.5 s ago has 9.5 s left.
    deadline_ = clock_.schedule(messageDeadline - (clock_.monotonicNow() - accepted_), [self] {
        if (self)
            self->deadlinePassed();
    });
}

IncomingConnection::~IncomingConnection()
{
    deadline_.cancel();
}

void IncomingConnection::readAvailable()
{
    while (!reader_.isComplete() && socket_->bytesAvailable() > 0) {
        if (!reader_.append(readArrivedBytes(*socket_))) {
            log::error(log::NetworkService, "Listener dropped %{public}s: no delimiter within %ld bytes",
                       socket_->peerAddress().toString(), TcpFraming::maxMessageSize);
            close();
            return;
        }
    }
    if (!reader_.isComplete())
        return;
    // Without this, later bytes would hand the same complete message to the handler again.
    disconnect(socket_, &StreamSocket::readyRead, this, &IncomingConnection::readAvailable);
    handleMessage(reader_.message());
}

void IncomingConnection::handleMessage(const QByteArray &bytes)
{
    const std::optional<QString> text = decodeUtf8(bytes);
    if (!text) {
        // Nothing can answer it: waiting would only hold the connection open.
        log::error(log::NetworkService, "Listener dropped %{public}s: message is not valid UTF-8",
                   socket_->peerAddress().toString());
        close();
        return;
    }
    // The one line of an answered request, off unless debug lines are turned on.
    log::debug(log::NetworkService, "Listener got message (%ld bytes)", bytes.size());
    // Only the reference count matters, not the number. replyToken_ is weak, so once this method
    // returns the token lives just as long as some copy of the reply function.
    auto token = std::make_shared<int>(0);
    replyToken_ = token;
    QPointer<IncomingConnection> self(this);
    handler_(*text, socket_->peerAddress(), [self, token](const QString &reply) {
        if (self)
            self->reply(reply);
    });
}

void IncomingConnection::reply(const QString &text)
{
    if (replied_ || closed_)
        return;
    replied_ = true;
    QPointer<StreamSocket> socket(socket_);
    // A short answer may go out entirely inside this call; close() has then run, and closed() been
    // emitted, before it returns.
    writeFramedMessage(socket_, text, [socket] {
        if (socket)
            socket->disconnectFromHost();
    });
}

void IncomingConnection::deadlinePassed()
{
    // A complete message whose reply function is still held somewhere keeps the connection open
    // past this point, and no further deadline is set.
    if (!reader_.isComplete()) {
        log::error(log::NetworkService, "Listener dropped %{public}s: no complete message within 10 s",
                   socket_->peerAddress().toString());
        close();
    } else if (!replied_ && replyToken_.expired()) {
        // Unknown: nobody answers, the requester's own time-out applies.
        close();
    }
}

void IncomingConnection::close()
{
    if (closed_)
        return;
    // Set before abort() and the signal, so that a nested call returns at once.
    closed_ = true;
    deadline_.cancel();
    socket_->abort();
    // Deferred because close() is often reached from a signal of the socket, which is a child of
    // this object and would be destroyed while still emitting.
    if (!starting_)
        deleteLater();
    Q_EMIT closed();
}

} // namespace pellow
