/*
 * Serves fixed answers on a loopback port and records the path and user agent of each request.
 * accept() hooks up each new socket, read() gathers the request head, and answer() looks the path
 * up in the routes. Everything runs from Qt signals, so the event loop has to turn for a request
 * to be answered.
 */
#include "LoopbackHttpServer.h"

#include <algorithm>

namespace pellow::test {

namespace {

QByteArray reasonFor(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    default:
        return "Status";
    }
}

// name must be given in lower case, since only the received name is lowered. "User-Agent:
// Pellow/1.0" gives "Pellow/1.0" for "user-agent".
QByteArray headerValue(const QByteArray &head, const QByteArray &name)
{
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().toLower() == name)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

} // namespace

LoopbackHttpServer::LoopbackHttpServer()
{
    // Port 0 lets the system choose a free port, which url() then reports.
    server_.listen(QHostAddress::LocalHost, 0);
    connect(&server_, &QTcpServer::newConnection, this, &LoopbackHttpServer::accept);
}

QUrl LoopbackHttpServer::url(const QString &path) const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
}

void LoopbackHttpServer::serve(const QString &path, Route route)
{
    routes_.insert(path, std::move(route));
}

void LoopbackHttpServer::accept()
{
    while (QTcpSocket *socket = server_.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void LoopbackHttpServer::read(QTcpSocket *socket)
{
    // A request may arrive in several reads, so the head collected so far stays on the socket as a
    // property; the "answered" flag keeps later data from causing a second answer.
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    socket->setProperty("head", head);
    if (!head.contains("\r\n\r\n") || socket->property("answered").toBool())
        return;
    socket->setProperty("answered", true);
    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    const QString path = QString::fromLatin1(requestLine.value(1));
    requests.append(path);
    userAgents.append(QString::fromLatin1(headerValue(head, "user-agent")));
    answer(socket, path);
}

void LoopbackHttpServer::answer(QTcpSocket *socket, const QString &path)
{
    const Route route = routes_.value(path, Route{404, "no such file", false});
    if (route.silent) {
        // Nothing is written, so the connection stays open until the client gives up, and that is
        // what gets counted.
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++abandonedSilentRequests; });
        return;
    }
    // An announced 1000 with an 11-byte body promises 1000, and the socket is then left open
    // below; a smaller announcement falls back to the body's size.
    const qint64 length = std::max<qint64>(route.announcedLength, route.body.size());
    socket->write("HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reasonFor(route.status) + "\r\n" +
                  "Content-Length: " + QByteArray::number(length) + "\r\n" + "Connection: close\r\n\r\n" + route.body);
    if (length > route.body.size()) {
        connect(socket, &QTcpSocket::disconnected, this, [this] { ++abandonedSilentRequests; });
        return;
    }
    // Closes only after the bytes still waiting have been written.
    socket->disconnectFromHost();
}

quint16 closedLoopbackPort()
{
    // The local server gives its port back on return, so a connection there is refused as long as
    // nothing else takes the port.
    QTcpServer server;
    server.listen(QHostAddress::LocalHost, 0);
    return server.serverPort();
}

} // namespace pellow::test
