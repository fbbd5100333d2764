/*
 * Runs the project's own non-blocking sockets over real loopback TCP and checks the bytes, the
 * signals and their order. The stream tests put a StreamSocket against Qt's QTcpServer and
 * QTcpSocket, so an error shared by both ends cannot hide, while the last test joins a
 * ListeningSocket to a StreamSocket. SocketEvents turns signals into a list of words, and tests
 * compare the whole list, so an extra, missing or early signal fails them. Nothing moves unless
 * the event loop runs, so each step that depends on the far end goes through waitFor before its
 * result is checked.
 */
#include "peer/tcp/StreamSocket.h"
#include "peer/tcp/ListeningSocket.h"
#include "support/CaseName.h"
#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkProxy>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <ostream>

using namespace pellow;
using pellow::test::waitFor;

namespace {

// Bytes whose position shows in their value, so a lost or reordered part shows.
QByteArray pattern(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The i / 251 term breaks the 256-byte period that i * 7 alone would have: byte 0 is 0, while
    // byte 256 is (1792 + 1) & 0xff = 1. A block shifted by 256 bytes therefore still shows.
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xff);
    return bytes;
}

// What a socket emitted, in order.
struct SocketEvents {
    // The lambdas capture this, so the recorder must stay at one address, neither copied nor
    // moved, while the socket can emit.
    explicit SocketEvents(StreamSocket &socket)
    {
        QObject::connect(&socket, &StreamSocket::connected, [this] { events.append(QStringLiteral("connected")); });
        QObject::connect(&socket, &StreamSocket::disconnected,
                         [this] { events.append(QStringLiteral("disconnected")); });
        QObject::connect(&socket, &StreamSocket::errorOccurred, [this](StreamSocket::Error error) {
            // Every error but RemoteClosed becomes "other"; tests that care which one it was look
            // at errorString() as well.
            events.append(error == StreamSocket::Error::RemoteClosed ? QStringLiteral("remoteClosed")
                                                                     : QStringLiteral("other"));
        });
    }
    bool has(const char *event) const { return events.contains(QLatin1String(event)); }
    QStringList events;
};

// The far end on loopback, on Qt's own sockets.
class StreamSocketTest : public testing::Test {
protected:
    void SetUp() override
    {
        server.setProxy(QNetworkProxy::NoProxy);
        // No port is given, so the system picks a free one and connectPeer() asks the server for
        // it.
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    }

    // Connects `socket` to the server; the server's end of it.
    QTcpSocket *connectPeer()
    {
        socket.connectToHost(QStringLiteral("127.0.0.1"), server.serverPort());
        // The two ends learn of the connection in either order, so both are awaited; otherwise
        // nextPendingConnection() could still return null. The returned socket belongs to the
        // server, and null means the wait ran out, so callers assert on it.
        if (!waitFor([this] { return events.has("connected") && server.hasPendingConnections(); }))
            return nullptr;
        return server.nextPendingConnection();
    }

    QTcpServer server;
    StreamSocket socket;
    // Must stay declared after socket, since its constructor connects to that member's signals.
    SocketEvents events{socket};
};

TEST_F(StreamSocketTest, largeWriteArrivesWholeAndInOrder)
{
    QTcpSocket *peer = connectPeer();
    ASSERT_TRUE(peer);
    const QByteArray sent = pattern(8 * 1024 * 1024 + 17);
    qint64 written = 0;
    QObject::connect(&socket, &StreamSocket::bytesWritten, [&](qint64 bytes) { written += bytes; });
    ASSERT_TRUE(socket.write(sent));
    // Called while most of the 8 MiB is normally still unsent, so closing has to wait until the
    // pending bytes have gone out.
    socket.disconnectFromHost();

    QByteArray received;
    ASSERT_TRUE(waitFor(
        [&] {
            received += peer->readAll();
            // Both conditions are needed: the size alone would not show that the close followed.
            // With >=, surplus bytes also end the wait and then fail the size check.
            return received.size() >= sent.size() && peer->state() == QAbstractSocket::UnconnectedState;
        },
        30000))
        << received.size() << " of " << sent.size() << " bytes arrived";
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent) << "the bytes arrived changed or out of order";
    EXPECT_EQ(written, sent.size());
    // The side that closes first sees no remoteClosed, only its own disconnected.
    EXPECT_EQ(events.events, (QStringList{"connected", "disconnected"}));
}

TEST_F(StreamSocketTest, writeWhileNotConnectedIsRefused)
{
    EXPECT_FALSE(socket.write("early"));
    EXPECT_FALSE(socket.errorString().isEmpty());
}

// The peer ends with a reset (SO_LINGER of 0) rather than a close.
void resetConnection(QTcpSocket *peer)
{
    const linger noLinger{1, 0};
    // A failed ASSERT leaves only this helper, not the test that called it.
    ASSERT_EQ(::setsockopt(int(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &noLinger, sizeof noLinger), 0);
    peer->abort();
}

struct ResetCase {
    const char *name;
    // The read buffer cap; 0 takes in everything before the reset.
    qint64 cap;
};

void PrintTo(const ResetCase &c, std::ostream *os)
{
    *os << c.name;
}

class StreamSocketReset : public StreamSocketTest, public testing::WithParamInterface<ResetCase> {};

TEST_P(StreamSocketReset, keepsWhatCameBeforeThenReportsRemoteClosed)
{
    const qint64 cap = GetParam().cap;
    // Set before connecting, so the cap holds from the first byte.
    socket.setReadBufferSize(cap);
    QTcpSocket *peer = connectPeer();
    ASSERT_TRUE(peer);
    const QByteArray sent("0123456789");
    peer->write(sent);
    // Hands the bytes to the system now; abort() would throw away what Qt still buffers.
    peer->flush();
    // With a cap of 4 the socket holds "0123" and six bytes wait in the system; with 0 it holds
    // all ten.
    ASSERT_TRUE(waitFor([&] { return socket.bytesAvailable() == (cap > 0 ? cap : sent.size()); }));

    resetConnection(peer);
    // The bytes that came before the reset, whether held by the socket or
    // still by the system, are all read, and stay readable after the end.
    QByteArray received;
    ASSERT_TRUE(waitFor([&] {
        // With a cap of 4 this takes "0123" and then "4567"; the last "89" never fills the cap and
        // is left for the read after the end. With a cap of 0 nothing is read here and that last
        // read returns all ten bytes.
        if (cap > 0 && socket.bytesAvailable() == cap)
            received += socket.read(cap);
        return events.has("disconnected");
    }));
    received += socket.read(100);
    EXPECT_EQ(received, sent);
    EXPECT_EQ(events.events, (QStringList{"connected", "remoteClosed", "disconnected"}));
    EXPECT_FALSE(socket.write("too late"));
}

INSTANTIATE_TEST_SUITE_P(Reads, StreamSocketReset,
                         testing::Values(ResetCase{"allTakenIn", 0}, ResetCase{"duringACappedRead", 4}),
                         pellow::test::CaseName());

TEST_F(StreamSocketTest, connectingToAClosedPortFailsFromTheEventLoop)
{
    // Bound but not listening: the port is refused, and stays ours meanwhile.
    const int closed = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(closed, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(closed, reinterpret_cast<sockaddr *>(&address), length), 0);
    // The bind asked for port 0, so the port really assigned has to be read back.
    ASSERT_EQ(::getsockname(closed, reinterpret_cast<sockaddr *>(&address), &length), 0);

    socket.connectToHost(QStringLiteral("127.0.0.1"), ntohs(address.sin_port));
    EXPECT_TRUE(events.events.isEmpty()) << "reported from inside connectToHost";
    EXPECT_TRUE(waitFor([this] { return !events.events.isEmpty(); }));
    ::close(closed);
    EXPECT_EQ(events.events, QStringList{"other"});
    EXPECT_EQ(socket.errorString(), systemErrorText(ECONNREFUSED));
}

class StreamSocketHosts : public testing::TestWithParam<const char *> {};

TEST_P(StreamSocketHosts, nonNumericHostFailsFromTheEventLoop)
{
    StreamSocket socket;
    SocketEvents events(socket);
    // A name is refused even when it could be resolved, as "localhost" could: only numeric
    // addresses are accepted.
    socket.connectToHost(QString::fromUtf8(GetParam()), 80);
    EXPECT_TRUE(events.events.isEmpty()) << "reported from inside connectToHost";
    EXPECT_TRUE(waitFor([&] { return !events.events.isEmpty(); }));
    EXPECT_EQ(events.events, QStringList{"other"});
    EXPECT_TRUE(socket.errorString().contains(QString::fromUtf8(GetParam())));
}

INSTANTIATE_TEST_SUITE_P(Hosts, StreamSocketHosts, testing::Values("localhost", "example.com", "", "fe80::1%nosuchif9"),
                         pellow::test::CaseName());

TEST(StreamSocket, abortedBeforeAFailureIsReportedEmitsNothing)
{
    StreamSocket socket;
    SocketEvents events(socket);
    socket.connectToHost(QStringLiteral("localhost"), 80);
    // The failure for a host name is reported later from the event loop, so abort() comes in
    // between and must cancel it.
    socket.abort();
    // Gives a report that was still scheduled time to fall due before the events are processed.
    QThread::msleep(20);
    QCoreApplication::processEvents();
    EXPECT_TRUE(events.events.isEmpty());
}

TEST_F(StreamSocketTest, readBufferCapPausesReadingUntilARead)
{
    constexpr qint64 cap = 1000;
    socket.setReadBufferSize(cap);
    qint64 most = 0;
    // Keeps the largest amount seen at any readyRead, so even a brief overshoot of the cap is
    // caught.
    QObject::connect(&socket, &StreamSocket::readyRead, [&] { most = std::max(most, socket.bytesAvailable()); });
    QTcpSocket *peer = connectPeer();
    ASSERT_TRUE(peer);
    const QByteArray sent = pattern(100 * 1000 + 7);
    peer->write(sent);
    peer->disconnectFromHost();

    ASSERT_TRUE(waitFor([&] { return socket.bytesAvailable() == cap; }));
    // Paused: the rest waits in the system while nothing is read.
    waitFor([] { return false; }, 100);
    EXPECT_EQ(socket.bytesAvailable(), cap);
    // The peer has already been told to close, but its end must not be reported while unread bytes
    // wait in the system.
    EXPECT_FALSE(events.has("remoteClosed"));

    // Taking 333 of 1000 bytes leaves 667, so getting back to the cap proves that reading resumed.
    QByteArray received = socket.read(cap / 3);
    ASSERT_TRUE(waitFor([&] { return socket.bytesAvailable() == cap; })) << "reading did not resume";
    ASSERT_TRUE(waitFor(
        [&] {
            received += socket.read(cap / 3);
            // The end may come while bytes are still held, so the loop also drains the socket.
            return events.has("disconnected") && socket.bytesAvailable() == 0;
        },
        30000));
    EXPECT_LE(most, cap);
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent) << "the bytes read changed or out of order";
    EXPECT_EQ(events.events, (QStringList{"connected", "remoteClosed", "disconnected"}));
}

// Whether this machine can use ::1 at all.
bool ipv6LoopbackAvailable()
{
    const int probe = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return false;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    // Creating an IPv6 socket can succeed where ::1 is not configured, so the bind decides.
    const bool bound = ::bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(probe);
    return bound;
}

class ListeningSocketPeers : public testing::TestWithParam<const char *> {};

TEST_P(ListeningSocketPeers, acceptsOverLoopback)
{
    const QString host = QString::fromLatin1(GetParam());
    if (PeerAddress::fromString(host).family() == AF_INET6 && !ipv6LoopbackAvailable())
        GTEST_SKIP() << "IPv6 loopback is not available on this machine";

    ListeningSocket listener;
    ASSERT_TRUE(listener.listen()) << listener.errorString().toStdString();
    ASSERT_NE(listener.port(), 0);
    EXPECT_EQ(listener.nextPendingConnection(), nullptr);
    int announced = 0;
    QObject::connect(&listener, &ListeningSocket::newConnection, [&] { ++announced; });

    StreamSocket client;
    SocketEvents clientEvents(client);
    client.connectToHost(host, listener.port());
    ASSERT_TRUE(waitFor([&] { return announced > 0 && clientEvents.has("connected"); }))
        << clientEvents.events.join(' ').toStdString() << client.errorString().toStdString();
    // The caller owns the accepted socket, hence the unique_ptr.
    std::unique_ptr<StreamSocket> accepted(listener.nextPendingConnection());
    ASSERT_TRUE(accepted);
    accepted->readArrived();
    EXPECT_EQ(listener.nextPendingConnection(), nullptr);
    // Only the host can be compared, as the client's own port is picked by the system.
    EXPECT_TRUE(accepted->peerAddress().isSameHost(PeerAddress::fromString(host)))
        << accepted->peerAddress().toString().toStdString();

    ASSERT_TRUE(client.write("ping"));
    ASSERT_TRUE(waitFor([&] { return accepted->bytesAvailable() == 4; }));
    EXPECT_EQ(accepted->read(4), QByteArray("ping"));
    ASSERT_TRUE(accepted->write("pong"));
    ASSERT_TRUE(waitFor([&] { return client.bytesAvailable() == 4; }));
    EXPECT_EQ(client.read(4), QByteArray("pong"));
}

// Test names may not contain dots or colons, so they come from the index; keep the IPv4 address
// first.
INSTANTIATE_TEST_SUITE_P(Loopback, ListeningSocketPeers, testing::Values("127.0.0.1", "::1"),
                         [](const auto &info) { return std::string(info.index == 0 ? "ipv4" : "ipv6"); });

} // namespace
