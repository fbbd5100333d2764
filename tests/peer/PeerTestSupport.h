#pragma once

#include "FakeServiceDiscovery.h"
#include "core/Preferences.h"
#include "core/VirtualClock.h"
#include "peer/PeerLink.h"
#include "platform/ComputerName.h"

#include <QHostAddress>
#include <QList>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <chrono>
#include <functional>
#include <memory>

namespace pellow::test {

// Runs the Qt event loop (real sockets) and the virtual clock's due tasks
// until done() holds or the real-time limit passes; returns done().
bool pumpUntil(VirtualClock &clock, const std::function<bool()> &done,
               std::chrono::milliseconds limit = std::chrono::seconds(10));
// Runs both for a short real time, for checking that nothing more happens.
void pumpFor(VirtualClock &clock, std::chrono::milliseconds duration);

// Each message's command line, without the detail that keyed peers add.
QList<QByteArray> commandLines(const QList<QByteArray> &messages);

// A preference store in a fresh temporary folder.
struct TempPreferences {
    TempPreferences();
    QTemporaryDir dir;
    std::unique_ptr<Preferences> preferences;
};

struct FakeComputerName : ComputerName {
    QString localized = QStringLiteral("Studio");
    QString host = QStringLiteral("studio");
    QString localizedName() const override { return localized; }
    QString hostName() const override { return host; }
};

// The device manager's side, recording what the peer link asks of it.
struct RecordingRequestHandler : PeerRequestHandler {
    void handlePeerReleased() override { calls.append(QStringLiteral("released")); }
    void handlePeerConnected() override { calls.append(QStringLiteral("connected")); }
    void releaseForPeer(std::function<void(bool)> reply) override
    {
        calls.append(QStringLiteral("releaseForPeer"));
        pendingRelease = std::move(reply);
    }
    QStringList calls;
    std::function<void(bool)> pendingRelease;
};

// A TCP peer on loopback that a test scripts: it collects each request up
// to the delimiter, then writes the reply chunks (a little apart in real
// time, so they arrive as separate segments) and closes if told to. By
// default it stays silent.
class ScriptedPeer : public QObject {
public:
    explicit ScriptedPeer(const QHostAddress &address = QHostAddress::LocalHost);

    quint16 port() const { return server_.serverPort(); }
    QString host() const { return server_.serverAddress().toString(); }
    void reply(QList<QByteArray> chunks, bool closeAfter = true);
    // Writes more bytes on the last connection (for replies that come late).
    void writeLate(const QByteArray &bytes);

    QList<QByteArray> requests;
    int connections = 0;
    bool lastConnectionClosedByClient = false;

private:
    void accept();
    void writeChunks(QPointer<QTcpSocket> socket, QList<QByteArray> chunks);

    QTcpServer server_;
    QList<QByteArray> chunks_;
    bool closeAfter_ = false;
    QPointer<QTcpSocket> last_;
};

// A client connection from a chosen source address, collecting what comes back.
class RawClient : public QObject {
public:
    RawClient(const QHostAddress &source, quint16 port, const QByteArray &send);

    QTcpSocket socket;
    QByteArray received;
    bool closed = false;
};

} // namespace pellow::test
