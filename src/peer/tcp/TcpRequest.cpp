/*
 * Carries one command over its own connection, from connecting to a single outcome. The
 * constructor arms the time-out, wires the socket's signals and connects; connected() sends the
 * message, and readReply() feeds what arrives to the frame reader until the reply is whole or too
 * long. Reply, failure, early close and time-out all end in finish(), which deletes the object, so
 * a caller of finish() must not touch a member afterwards.
 */
#include "peer/tcp/TcpRequest.h"

#include "core/Log.h"
#include "peer/protocol/MessageCodec.h"
#include "peer/tcp/SocketFraming.h"
#include "peer/tcp/StreamSocket.h"

#include <QPointer>

namespace pellow {

TcpRequest::TcpRequest(Clock &clock, const QString &host, quint16 port, DeviceCommand command,
                       const std::optional<QString> &detail, Clock::Seconds timeout, Completion completion,
                       QObject *parent)
    : QObject(parent), socket_(new StreamSocket(this)), command_(command), message_(encodeMessage(command, detail)),
      completion_(std::move(completion))
{
    socket_->setReadBufferSize(TcpFraming::maxReadSize);
    QPointer<TcpRequest> self(this);
    timeout_ = clock.schedule(timeout, [self] {
        if (self)
            self->timedOut();
    });
    connect(socket_, &StreamSocket::connected, this, &TcpRequest::connected);
    connect(socket_, &StreamSocket::readyRead, this, [this] { readReply(); });
    connect(socket_, &StreamSocket::disconnected, this, &TcpRequest::connectionEnded);
    // Before the connection stands, an error means the peer was not reached; after it, part of a
    // reply may have arrived, so it is handled like a disconnect. The peer's close emits both
    // signals, but finish() has cut the connections by the second.
    connect(socket_, &StreamSocket::errorOccurred, this, [this] { connected_ ? connectionEnded() : failed(); });
    // Set around the call because connected() can run inside it, and an outcome reached there must
    // not delete an object still being built.
    constructing_ = true;
    socket_->connectToHost(host, port);
    constructing_ = false;
}

TcpRequest::~TcpRequest()
{
    timeout_.cancel();
}

void TcpRequest::connected()
{
    connected_ = true;
    writeFramedMessage(socket_, message_);
}

bool TcpRequest::readReply()
{
    // Both returns inside the loop follow finish(): testing the condition once more would read a
    // deleted object.
    while (socket_->bytesAvailable() > 0) {
        if (!reader_.append(readArrivedBytes(*socket_))) {
            log::error(log::NetworkService, "Reply dropped: no delimiter within %ld bytes", TcpFraming::maxMessageSize);
            finish({DeviceCommand::operationFailed, FailureDetail::noResponse});
            return true;
        }
        if (reader_.isComplete()) {
            // The one line of a request, off unless debug lines are turned on.
            log::debug(log::NetworkService, "Client got response (%ld bytes)", reader_.message().size());
            finish(outcomeFromReply(decodeUtf8(reader_.message())));
            return true;
        }
    }
    return false;
}

void TcpRequest::connectionEnded()
{
    // The last bytes may still wait in the socket; if they complete the reply, the object is
    // already gone here.
    if (readReply())
        return;
    // Without a delimiter, whatever came, even nothing, is still handed on to be read as a reply.
    const QByteArray bytes = reader_.buffered();
    log::error(log::NetworkService, "Connection ended before delimiter (%ld bytes)", bytes.size());
    finish(outcomeFromReply(decodeUtf8(bytes)));
}

void TcpRequest::failed()
{
    log::error(log::NetworkService, "Connection to peer failed: %@", socket_->errorString());
    finish({DeviceCommand::operationFailed, FailureDetail::connectionFailed});
}

void TcpRequest::timedOut()
{
    if (finished_)
        return;
    log::error(log::NetworkService, "Command %s timed out", commandText(command_));
    finish({DeviceCommand::operationFailed, FailureDetail::timeout});
}

void TcpRequest::finish(const RequestOutcome &outcome)
{
    if (finished_)
        return;
    finished_ = true;
    timeout_.cancel();
    socket_->disconnect(this);
    socket_->abort();
    // Moved to a local since the member dies with the object. The outcome is also used after the
    // deletion, so callers must not pass a reference into this object.
    const Completion completion = std::move(completion_);
    // Gone at once, without an event to post; the socket's signals allow it.
    // Inside the constructor the caller still holds the object.
    if (constructing_)
        deleteLater();
    else
        delete this;
    // Last: the completion may start the next request.
    completion(outcome);
}

} // namespace pellow
