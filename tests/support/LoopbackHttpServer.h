#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace pellow::test {

// An HTTP/1.1 server on 127.0.0.1 serving what the test puts at each path;
// any other path answers 404. Every answer closes its connection.
class LoopbackHttpServer : public QObject {
public:
    struct Route {
        int status = 200;
        QByteArray body;
        // Accepts the request and never answers.
        bool silent = false;
        // When above the body's size: the header says this length, the body
        // is sent and the connection then stays open, as from a server that
        // trickles the rest.
        qint64 announcedLength = 0;
    };

    LoopbackHttpServer();

    QUrl url(const QString &path) const;
    void serve(const QString &path, Route route);

    // The paths asked for, in order.
    QStringList requests;
    QStringList userAgents;
    // Silent or unfinished requests whose client has gone away.
    int abandonedSilentRequests = 0;

private:
    void accept();
    void read(QTcpSocket *socket);
    void answer(QTcpSocket *socket, const QString &path);

    QTcpServer server_;
    QHash<QString, Route> routes_;
};

// A port on 127.0.0.1 where nothing listens.
quint16 closedLoopbackPort();

} // namespace pellow::test
