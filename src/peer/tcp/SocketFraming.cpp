#include "peer/tcp/SocketFraming.h"

#include "core/Log.h"
#include "peer/tcp/StreamSocket.h"
#include "peer/tcp/TcpFraming.h"

#include <algorithm>
#include <memory>

namespace pellow {

QByteArray readArrivedBytes(StreamSocket &socket)
{
    // Asking for the most every time would allocate (and free) that much per read.
    return socket.read(std::min(socket.bytesAvailable(), TcpFraming::maxReadSize));
}

namespace {

// The two handlers of one write, removed together once it has gone or failed.
struct PendingWrite {
    QMetaObject::Connection sent;
    QMetaObject::Connection failed;
    qint64 remaining = 0;

    void finish() const
    {
        QObject::disconnect(sent);
        QObject::disconnect(failed);
    }
};

} // namespace

void writeFramedMessage(StreamSocket *socket, const QString &text, std::function<void()> onSent)
{
    const QByteArray bytes = frameMessage(text);
    // Held by the handlers alone: freed when they are removed, or with the
    // socket. No object of its own to create and delete later per write.
    auto pending = std::make_shared<PendingWrite>();
    pending->remaining = bytes.size();
    pending->sent = QObject::connect(socket, &StreamSocket::bytesWritten, socket,
                                     [pending, onSent = std::move(onSent)](qint64 written) {
                                         pending->remaining -= written;
                                         if (pending->remaining > 0)
                                             return;
                                         pending->finish();
                                         if (onSent)
                                             onSent();
                                     });
    pending->failed =
        QObject::connect(socket, &StreamSocket::errorOccurred, socket, [pending, socket](StreamSocket::Error) {
            pending->finish();
            log::error(log::NetworkService, "Send error: %@", socket->errorString());
        });
    if (!socket->write(bytes)) {
        pending->finish();
        log::error(log::NetworkService, "Send error: %@", socket->errorString());
        return;
    }
    // Out now rather than on the next turn of the event loop.
    socket->flush();
}

} // namespace pellow
