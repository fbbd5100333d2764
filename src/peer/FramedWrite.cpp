/*
 * Frames a text, writes it to a socket and follows the bytes until they are out. The handlers for
 * progress and for errors share one watch object as their context; whichever ends the write calls
 * finish(), which disconnects both, so onSent runs at most once and not after an error.
 */
#include "FramedWrite.h"

#include "TcpFraming.h"
#include "core/Log.h"

#include <QTcpSocket>

#include <memory>

namespace pellow {

void writeFramedMessage(QTcpSocket *socket, const QString &text, std::function<void()> onSent)
{
    const QByteArray bytes = frameMessage(text);
    // One context object per write, so both handlers go away together.
    auto *watch = new QObject(socket);
    auto remaining = std::make_shared<qint64>(bytes.size());
    auto finish = [watch, socket] {
        socket->disconnect(watch);
        watch->deleteLater();
    };
    QObject::connect(socket, &QTcpSocket::bytesWritten, watch,
                     [finish, remaining, total = bytes.size(), onSent = std::move(onSent)](qint64 written) {
                         *remaining -= written;
                         // A 100-byte frame may go out as 60 and 40: only the second signal ends
                         // the write.
                         if (*remaining > 0)
                             return;
                         // Comes before onSent, so nothing here touches the socket after the
                         // callback.
                         finish();
                         log::info(log::NetworkService, "Sent %ld bytes to peer", total);
                         if (onSent)
                             onSent();
                     });
    QObject::connect(socket, &QTcpSocket::errorOccurred, watch, [finish, socket](QAbstractSocket::SocketError) {
        finish();
        log::error(log::NetworkService, "Send error: %@", socket->errorString());
    });
    if (socket->write(bytes) != bytes.size()) {
        finish();
        log::error(log::NetworkService, "Send error: %@", socket->errorString());
        return;
    }
    // Out now rather than on the next turn of the event loop.
    socket->flush();
}

} // namespace pellow
