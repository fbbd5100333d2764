#include "peer/StoreFixture.h"
#include "peer/tcp/BonjourTransport.h"
#include "peer/tcp/TcpRequest.h"
#include "support/CaseName.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace pellow;
using namespace pellow::test;
using namespace std::chrono_literals;

namespace {

const QString kNet = QStringLiteral("NetworkService");

// The per-request lines are debug lines, off unless turned on.
struct NetworkDebugLines {
    NetworkDebugLines()
    {
        QLoggingCategory::setFilterRules(QStringLiteral("quendal.pellow.app.macos.NetworkService.debug=true"));
    }
    ~NetworkDebugLines() { QLoggingCategory::setFilterRules(QString()); }
};

// Requests made straight with TcpRequest, against a scripted peer.
class TcpRequestTest : public testing::Test {
protected:
    void request(quint16 port, DeviceCommand command = DeviceCommand::healthCheck,
                 std::optional<QString> detail = std::nullopt)
    {
        new TcpRequest(
            clock, QStringLiteral("127.0.0.1"), port, command, detail, 10s,
            [this](const RequestOutcome &outcome) { outcomes.append(outcome); }, &owner);
    }
    bool waitForOutcome()
    {
        return pumpUntil(clock, [this] { return !outcomes.isEmpty(); });
    }

    NetworkDebugLines debugLines;
    VirtualClock clock;
    LogCapture logs;
    QObject owner;
    QList<RequestOutcome> outcomes;
};

struct ReplyCase {
    const char *name;
    QList<QByteArray> chunks;
    RequestOutcome outcome;
    const char *logLine;
};

class TcpReplies : public TcpRequestTest, public testing::WithParamInterface<ReplyCase> {};

TEST_P(TcpReplies, giveOneOutcome)
{
    const ReplyCase &c = GetParam();
    ScriptedPeer peer;
    peer.reply(c.chunks);
    request(peer.port(), DeviceCommand::pleaseRelease, QStringLiteral("why"));
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(outcomes, QList{c.outcome});
    EXPECT_EQ(peer.requests, QList<QByteArray>{"PLEASE_RELEASE\nwhy"});
    // One line a request.
    EXPECT_EQ(logs.messages(kNet), QStringList{QString::fromUtf8(c.logLine)});
    clock.advance(10s);
    EXPECT_EQ(outcomes.size(), 1);
}

const RequestOutcome kSuccess{DeviceCommand::operationSuccess, std::nullopt};

INSTANTIATE_TEST_SUITE_P(
    Replies, TcpReplies,
    testing::Values(
        ReplyCase{"whole", {QByteArray("OP_SUCCESS\0more", 15)}, kSuccess, "Client got response (10 bytes)"},
        ReplyCase{"segments", {"OP_", "SUCC", QByteArray("ESS\0", 4)}, kSuccess, "Client got response (10 bytes)"},
        ReplyCase{"insideACharacter",
                  {"OP_FAILED\ncaf\xc3", QByteArray("\xa9\0", 2)},
                  {DeviceCommand::operationFailed, QString::fromUtf8("caf\u00e9")},
                  "Client got response (15 bytes)"},
        ReplyCase{"closedWithoutDelimiter", {"OP_SUCCESS"}, kSuccess, "Connection ended before delimiter (10 bytes)"},
        ReplyCase{"closedWithNothing",
                  {},
                  {DeviceCommand::operationFailed, "no_response"},
                  "Connection ended before delimiter (0 bytes)"},
        ReplyCase{"notUtf8",
                  {QByteArray("\xff\xfe\0", 3)},
                  {DeviceCommand::operationFailed, "no_response"},
                  "Client got response (2 bytes)"},
        ReplyCase{"lowerCase",
                  {framed("op_success")},
                  {DeviceCommand::operationFailed, "bad_cmd: op_success"},
                  "Client got response (10 bytes)"}),
    pellow::test::CaseName());

TEST_F(TcpRequestTest, refusedConnectionFailsAtOnceAndTheTimeOutAddsNothing)
{
    quint16 closedPort = 0;
    {
        QTcpServer server;
        ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
        closedPort = server.serverPort();
    }
    request(closedPort);
    ASSERT_TRUE(waitForOutcome());
    EXPECT_EQ(clock.monotonicNow(), Clock::Seconds(0));
    EXPECT_EQ(outcomes, (QList<RequestOutcome>{{DeviceCommand::operationFailed, "conn_failed"}}));
    const QStringList errors = logs.messages(kNet, log::Level::Error);
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors.first().startsWith("Connection to peer failed: ")) << errors.first().toStdString();
    clock.advance(10s);
    pumpFor(clock, 20ms);
    EXPECT_EQ(outcomes.size(), 1);
    EXPECT_EQ(logs.messages(kNet, log::Level::Error).size(), 1);
}

// Accepts one connection on loopback and sends bytes without a delimiter
// until the requester goes (or 256 MiB have gone).
class EndlessReplier {
public:
    EndlessReplier()
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(listener_, reinterpret_cast<sockaddr *>(&address), length);
        ::listen(listener_, 1);
        ::getsockname(listener_, reinterpret_cast<sockaddr *>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] {
            const int connection = ::accept(listener_, nullptr, nullptr);
            const QByteArray chunk(64 * 1024, 'A');
            while (sent_ < 256ll * 1024 * 1024) {
                const ssize_t n = ::send(connection, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                sent_ += n;
            }
            ::close(connection);
        });
    }
    ~EndlessReplier()
    {
        thread_.join();
        ::close(listener_);
    }
    quint16 port() const { return port_; }

private:
    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<qint64> sent_{0};
    std::thread thread_;
};

TEST_F(TcpRequestTest, anEndlessReplyIsUnusableAndTheNextRequestWorks)
{
    {
        EndlessReplier endless;
        request(endless.port());
        ASSERT_TRUE(waitForOutcome());
    }
    EXPECT_EQ(outcomes, (QList<RequestOutcome>{{DeviceCommand::operationFailed, "no_response"}}));
    EXPECT_TRUE(logs.contains(kNet, log::Level::Error, "Reply dropped: no delimiter within 65536 bytes"));

    ScriptedPeer peer;
    peer.reply({framed("OP_SUCCESS")});
    request(peer.port());
    ASSERT_TRUE(pumpUntil(clock, [this] { return outcomes.size() == 2; }));
    EXPECT_EQ(outcomes.last(), kSuccess);
}

TEST_F(TcpRequestTest, silentPeerTimesOutAndTheLateReplyIsIgnored)
{
    ScriptedPeer peer;
    request(peer.port());
    ASSERT_TRUE(pumpUntil(clock, [&] { return peer.requests.size() == 1; }));
    clock.advance(9.9s);
    pumpFor(clock, 20ms);
    EXPECT_TRUE(outcomes.isEmpty());
    clock.advance(0.1s);
    EXPECT_EQ(outcomes, (QList<RequestOutcome>{{DeviceCommand::operationFailed, "timeout"}}));
    EXPECT_TRUE(logs.contains(kNet, log::Level::Error, "Command HEALTH_CHECK timed out"));
    EXPECT_TRUE(pumpUntil(clock, [&] { return peer.lastConnectionClosedByClient; })) << "the connection is cancelled";

    peer.writeLate(framed("OP_SUCCESS"));
    pumpFor(clock, 50ms);
    EXPECT_EQ(outcomes.size(), 1);
}

// An http_proxy in the environment would make Qt tunnel the request through
// that proxy, which cannot reach a peer on the local network. 0.0.0.0 reaches
// this machine, yet Qt does not take it for loopback, so it would ask.
TEST_F(TcpRequestTest, goesStraightToThePeerWhateverProxyTheEnvironmentNames)
{
    QTcpServer proxy;
    ASSERT_TRUE(proxy.listen(QHostAddress::LocalHost, 0));
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", "http://127.0.0.1:" + QByteArray::number(proxy.serverPort()));
    ScriptedPeer peer;
    peer.reply({framed("OP_SUCCESS")});
    new TcpRequest(
        clock, QStringLiteral("0.0.0.0"), peer.port(), DeviceCommand::healthCheck, std::nullopt, 10s,
        [this](const RequestOutcome &outcome) { outcomes.append(outcome); }, &owner);
    const bool done = waitForOutcome();
    saved.isNull() ? qunsetenv("http_proxy") : qputenv("http_proxy", saved);
    ASSERT_TRUE(done);
    EXPECT_EQ(outcomes, QList{kSuccess});
    EXPECT_EQ(peer.requests, QList<QByteArray>{"HEALTH_CHECK"});
    EXPECT_FALSE(proxy.hasPendingConnections());
}

TEST_F(StoreTest, peerWithoutAddressFailsWithoutDetail)
{
    makeStore();
    savePeer(QStringLiteral("127.0.0.1"), std::nullopt);
    send(DeviceCommand::healthCheck);
    EXPECT_EQ(outcomes, (QList<RequestOutcome>{{DeviceCommand::operationFailed, std::nullopt}}));
    EXPECT_TRUE(logs.contains(kNet, log::Level::Error, "Peer device has no host/port"));
}

TEST_F(ListenerTest, answersAHealthCheckAndCloses)
{
    NetworkDebugLines debugLines;
    logs.clear();
    auto c = client(kStrangerAddress, framed("HEALTH_CHECK"));
    ASSERT_TRUE(waitClosed(*c));
    EXPECT_EQ(c->received, framed("OP_SUCCESS"));
    // One line a request, at debug level.
    EXPECT_EQ(logs.messages(kNet), QStringList{QStringLiteral("Listener got message (12 bytes)")});
    EXPECT_TRUE(logs.contains(kNet, log::Level::Debug, "Listener got message (12 bytes)"));
    EXPECT_FALSE(savedPeer().isActive) << "a stranger's health check says nothing of the peer";

    auto fromPeer = client(kPeerAddress, framed("HEALTH_CHECK") + "ignored");
    ASSERT_TRUE(waitClosed(*fromPeer));
    EXPECT_EQ(fromPeer->received, framed("OP_SUCCESS"));
    EXPECT_TRUE(savedPeer().isActive);
}

TEST_F(ListenerTest, reportsCountOnlyFromTheSavedPeer)
{
    auto stranger = client(kStrangerAddress, framed("RELEASED"));
    ASSERT_TRUE(waitClosed(*stranger));
    EXPECT_EQ(stranger->received, framed("OP_FAILED"));
    EXPECT_TRUE(handler.calls.isEmpty());
    EXPECT_FALSE(savedPeer().isActive);
    EXPECT_EQ(logs.messages(kNet, log::Level::Error).filter("Refusing RELEASED from ").size(), 1);

    auto peer = client(kPeerAddress, framed("RELEASED"));
    ASSERT_TRUE(waitClosed(*peer));
    EXPECT_EQ(peer->received, framed("OP_SUCCESS"));
    EXPECT_EQ(handler.calls, QStringList{"released"});
    EXPECT_TRUE(savedPeer().isActive);
}

TEST_F(ListenerTest, addressesFromResolutionCountAsThePeer)
{
    const QHostAddress resolvedOnly(QStringLiteral("127.0.0.3"));
    Q_EMIT discovery.serviceResolved({QStringLiteral("Pellow-3F9A0C"),
                                      QMap<QString, QByteArray>{{"id", kPeerId.toUtf8()}},
                                      {QStringLiteral("192.0.2.50"), QStringLiteral("::ffff:127.0.0.3")},
                                      4242});
    ASSERT_EQ(savedPeer().host, QStringLiteral("192.0.2.50"));
    auto peer = client(resolvedOnly, framed("CONNECTED"));
    ASSERT_TRUE(waitClosed(*peer));
    EXPECT_EQ(peer->received, framed("OP_SUCCESS"));
    EXPECT_EQ(handler.calls, QStringList{"connected"});

    Q_EMIT discovery.serviceRemoved(QStringLiteral("Pellow-3F9A0C"));
    auto after = client(resolvedOnly, framed("CONNECTED"));
    ASSERT_TRUE(waitClosed(*after));
    EXPECT_EQ(after->received, framed("OP_FAILED"));
}

TEST_F(ListenerTest, pleaseReleaseWaitsForTheReleasePastTheMessageDeadline)
{
    auto peer = client(kPeerAddress, framed("PLEASE_RELEASE"));
    ASSERT_TRUE(pumpUntil(clock, [&] { return bool(handler.pendingRelease); }));
    clock.advance(11s);
    pumpFor(clock, 30ms);
    EXPECT_FALSE(peer->closed);
    handler.pendingRelease(true);
    ASSERT_TRUE(waitClosed(*peer));
    EXPECT_EQ(peer->received, framed("OP_SUCCESS"));
}

TEST_F(ListenerTest, dropsASenderWithoutCompleteMessage)
{
    auto slow = client(kStrangerAddress, "HEALTH_");
    ASSERT_TRUE(pumpUntil(clock, [&] {
        return slow->socket.bytesToWrite() == 0 && slow->socket.state() == QAbstractSocket::ConnectedState;
    }));
    pumpFor(clock, 30ms);
    clock.advance(9.9s);
    pumpFor(clock, 30ms);
    EXPECT_FALSE(slow->closed);
    clock.advance(0.1s);
    ASSERT_TRUE(waitClosed(*slow));
    EXPECT_TRUE(slow->received.isEmpty());
    EXPECT_EQ(logs.messages(kNet, log::Level::Error).filter("no complete message within 10 s").size(), 1);
}

TEST_F(ListenerTest, dropsASenderThatExceedsTheBuffer)
{
    auto flood = client(kStrangerAddress, QByteArray(64 * 1024 + 1, 'A'));
    ASSERT_TRUE(waitClosed(*flood));
    EXPECT_TRUE(flood->received.isEmpty());
    EXPECT_EQ(logs.messages(kNet, log::Level::Error).filter("no delimiter within 65536 bytes").size(), 1);
}

TEST_F(ListenerTest, anUnknownCommandGetsNoReplyAndClosesAtTheDeadline)
{
    auto c = client(kPeerAddress, framed("HELLO"));
    pumpFor(clock, 50ms);
    EXPECT_FALSE(c->closed);
    clock.advance(10s);
    ASSERT_TRUE(waitClosed(*c));
    EXPECT_TRUE(c->received.isEmpty());
    EXPECT_EQ(logs.messages(kNet, log::Level::Error).filter("Unknown command received").size(), 1);
    EXPECT_FALSE(savedPeer().isActive);
}

TEST_F(ListenerTest, aMessageThatIsNotUtf8IsLoggedAndClosedAtOnce)
{
    for (const QByteArray &bytes : {QByteArray("\xff\0", 2), QByteArray("HEALTH_CHECK\xc3\0", 14)}) {
        auto c = client(kPeerAddress, bytes);
        ASSERT_TRUE(waitClosed(*c));
        EXPECT_EQ(clock.monotonicNow(), Clock::Seconds(0));
        EXPECT_TRUE(c->received.isEmpty());
    }
    const QStringList errors = logs.messages(kNet, log::Level::Error);
    EXPECT_EQ(
        errors.filter(QRegularExpression("^Listener dropped .*127\\.0\\.0\\.2: message is not valid UTF-8$")).size(), 2)
        << errors.join(" | ").toStdString();
    EXPECT_FALSE(savedPeer().isActive);
}

// Two stores that know each other, on one loopback: a take-over's requests.
TEST(TwoStores, askAndAnswerEachOther)
{
    VirtualClock clock;
    TempPreferences prefsA, prefsB;
    FakeComputerName names;
    FakeServiceDiscovery discoveryA, discoveryB;
    RecordingRequestHandler managerB;
    for (auto *prefs : {&prefsA, &prefsB})
        prefs->preferences->setValue(PreferenceKeys::transportMode, QStringLiteral("bonjour"));
    prefsA.preferences->setValue(PreferenceKeys::peerIdentityID, QStringLiteral("AAAAAA"));
    prefsB.preferences->setValue(PreferenceKeys::peerIdentityID, QStringLiteral("BBBBBB"));
    NetworkDeviceStore a(*prefsA.preferences, clock, names, {{}, bonjourTransportFactory(&discoveryA)});
    NetworkDeviceStore b(*prefsB.preferences, clock, names, {{}, bonjourTransportFactory(&discoveryB)});
    b.setRequestHandler(&managerB);
    const QDateTime now = clock.wallNow();
    a.setPeer({"BBBBBB", "B", "127.0.0.1", discoveryB.publications.last().port, now, false, std::nullopt});
    b.setPeer({"AAAAAA", "A", "127.0.0.1", discoveryA.publications.last().port, now, false, std::nullopt});

    std::optional<bool> released;
    a.sendCommand(DeviceCommand::pleaseRelease, [&released](bool success) { released = success; });
    ASSERT_TRUE(pumpUntil(clock, [&] { return bool(managerB.pendingRelease); }));
    EXPECT_TRUE(b.activePeer()->isActive);
    managerB.pendingRelease(true);
    ASSERT_TRUE(pumpUntil(clock, [&] { return released.has_value(); }));
    EXPECT_TRUE(*released);
    EXPECT_TRUE(a.isPeerReachable());
}

} // namespace
