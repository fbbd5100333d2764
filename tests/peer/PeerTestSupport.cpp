/*
 * Implements the shared helpers for peer tests, which combine real loopback sockets with a virtual
 * clock. Waiting goes through pumpUntil(), and the socket classes collect what arrives through
 * signals while it runs the event loop.
 */
#include "PeerTestSupport.h"

#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

namespace pellow::test {

QList<QByteArray> commandLines(const QList<QByteArray> &messages)
{
    QList<QByteArray> lines;
    for (const QByteArray &message : messages)
        lines.append(message.split('\n').first());
    return lines;
}

bool pumpUntil(VirtualClock &clock, const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    return waitFor(
        [&] {
            // Due tasks run before the check, so done() sees their effects in the same round.
            clock.runPending();
            return done();
        },
        int(limit.count()));
}

void pumpFor(VirtualClock &clock, std::chrono::milliseconds duration)
{
    // The condition never holds, so the wait lasts the full duration.
    pumpUntil(
        clock, [] { return false; }, duration);
}

TempPreferences::TempPreferences()
    : preferences(std::make_unique<Preferences>(dir.filePath(QStringLiteral("prefs.json"))))
{
}

ScriptedPeer::ScriptedPeer(const QHostAddress &address)
{
    // Port 0 lets the system pick a free one; port() then reports it.
    server_.listen(address, 0);
    connect(&server_, &QTcpServer::newConnection, this, &ScriptedPeer::accept);
}

void ScriptedPeer::reply(QList<QByteArray> chunks, bool closeAfter)
{
    chunks_ = std::move(chunks);
    closeAfter_ = closeAfter;
}

void ScriptedPeer::writeLate(const QByteArray &bytes)
{
    if (last_)
        last_->write(bytes);
}

void ScriptedPeer::accept()
{
    // One signal can stand for several waiting connections.
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        ++connections;
        last_ = socket;
        lastConnectionClosedByClient = false;
        // Belongs to this connection and lives as long as the lambda that holds it.
        auto buffer = std::make_shared<QByteArray>();
        QPointer<QTcpSocket> guard(socket);
        connect(socket, &QTcpSocket::disconnected, this, [this, guard] {
            // An older connection that closes late must not count as the newest one.
            if (guard == last_)
                lastConnectionClosedByClient = true;
        });
        connect(socket, &QTcpSocket::readyRead, this, [this, guard, buffer] {
            buffer->append(guard->readAll());
            const qsizetype end = buffer->indexOf('\0');
            // The request is still incomplete; the next read adds to the buffer.
            if (end < 0)
                return;
            requests.append(buffer->left(end));
            buffer->clear();
            writeChunks(guard, chunks_);
        });
    }
}

void ScriptedPeer::writeChunks(QPointer<QTcpSocket> socket, QList<QByteArray> chunks)
{
    // The client may have gone during the pause.
    if (!socket)
        return;
    // Reached one pause after the last chunk, or at once without a script.
    if (chunks.isEmpty()) {
        if (closeAfter_)
            socket->disconnectFromHost();
        return;
    }
    socket->write(chunks.takeFirst());
    socket->flush();
    QTimer::singleShot(15, this, [this, socket, chunks] { writeChunks(socket, chunks); });
}

RawClient::RawClient(const QHostAddress &source, quint16 port, const QByteArray &send)
{
    // Binding before the connect makes the listener see this source address.
    socket.bind(source, 0);
    connect(&socket, &QTcpSocket::readyRead, this, [this] { received.append(socket.readAll()); });
    connect(&socket, &QTcpSocket::disconnected, this, [this] { closed = true; });
    connect(&socket, &QTcpSocket::connected, this, [this, send] { socket.write(send); });
    socket.connectToHost(QHostAddress::LocalHost, port);
}

} // namespace pellow::test
