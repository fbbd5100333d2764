/*
 * Runs one request and reply over loopback, with a NUL byte as the end of message both ways. The
 * server answers each connection once and closes it after the reply is written. The client blocks
 * in a local event loop, which also drives a server living on the same thread.
 */
#include "QtTcpRoundTrip.h"

#include <QEventLoop>
#include <QNetworkProxy>
#include <QTcpSocket>
#include <QTimer>

namespace {

constexpr int kTimeoutMs = 10000;

} // namespace

QtTcpServer::QtTcpServer(QByteArray reply) : reply_(std::move(reply))
{
    // Port 0 lets the system pick a free port, which port() then reports.
    if (server_.listen(QHostAddress::Any, 0))
        connect(&server_, &QTcpServer::newConnection, this, &QtTcpServer::accept);
}

std::optional<quint16> QtTcpServer::port() const
{
    return server_.isListening() ? std::optional(server_.serverPort()) : std::nullopt;
}

void QtTcpServer::accept()
{
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            if (!socket->readAll().contains('\0'))
                return;
            // Drops the readyRead and errorOccurred handlers, so further input can't trigger a
            // second reply; from here disconnected frees the socket.
            socket->disconnect(socket);
            connect(socket, &QTcpSocket::bytesWritten, socket, [socket] {
                // A long reply may drain in several steps, so close only once nothing is buffered.
                if (socket->bytesToWrite() == 0)
                    socket->disconnectFromHost();
            });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            socket->write(reply_);
            socket->flush();
        });
        connect(socket, &QTcpSocket::errorOccurred, socket, &QObject::deleteLater);
    }
}

bool qtRoundTrip(quint16 port, const QByteArray &request)
{
    QEventLoop loop;
    bool answered = false;
    auto *socket = new QTcpSocket;
    socket->setProxy(QNetworkProxy::NoProxy);
    QObject::connect(socket, &QTcpSocket::connected, socket, [socket, &request] {
        socket->write(request);
        socket->flush();
    });
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, &answered, &loop] {
        if (socket->readAll().contains('\0')) {
            answered = true;
            loop.quit();
        }
    });
    QObject::connect(socket, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
    socket->connectToHost(QStringLiteral("127.0.0.1"), port);
    loop.exec();
    // The handlers hold references to this function's locals, and the socket outlives the return
    // until its deferred deletion.
    socket->disconnect();
    socket->abort();
    socket->deleteLater();
    return answered;
}
