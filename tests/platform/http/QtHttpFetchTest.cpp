/*
 * Runs QtHttpFetch against real loopback sockets while its time limits follow a VirtualClock. The
 * fixture starts a GET, keeps the transfer alive and appends each completion to a list, so a test
 * can check both the outcome and that it came once. Waiting alternates between the Qt event loop,
 * which moves the bytes, and the clock's pending work, which delivers completions. Tests advance
 * the clock only once the server has the request, so time-outs need no real waiting.
 */
#include "platform/linux/http/QtHttpFetch.h"
#include "core/VirtualClock.h"
#include "support/CaseName.h"
#include "support/EventLoopWait.h"
#include "support/LoopbackHttpServer.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace pellow;
using namespace pellow::test;
using namespace std::chrono_literals;

namespace {

using Outcome = HttpResponse::Outcome;

// Reads the process's peak resident size: from "VmHWM:    5120 kB" the six-character label is cut
// off and the first word gives 5120. It is 0 when the file or the line is missing.
qint64 peakResidentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    return 0;
}

class QtHttpFetchTest : public testing::Test {
protected:
    void get(const QUrl &url, qint64 maxBytes = 1024, Clock::Seconds idle = 30s, Clock::Seconds total = 300s)
    {
        transfer =
            fetch.get(url, idle, total, maxBytes, [this](const HttpResponse &response) { responses.append(response); });
    }
    // Running pending work does not move virtual time forward, so however long the sockets really
    // take, no time limit of the transfer passes in here.
    bool pumpUntil(const std::function<bool()> &done)
    {
        return waitFor([&] {
            clock.runPending();
            return done();
        });
    }
    bool waitForResponse()
    {
        return pumpUntil([this] { return !responses.isEmpty(); });
    }

    // The order matters: fetch is built with clock, and since members are destroyed in reverse, a
    // transfer still running is dropped before the server, the fetch and the clock.
    VirtualClock clock;
    QtHttpFetch fetch{clock, QStringLiteral("Pellow/1.0")};
    LoopbackHttpServer server;
    std::unique_ptr<HttpTransfer> transfer;
    QList<HttpResponse> responses;
};

struct AnswerCase {
    const char *name;
    LoopbackHttpServer::Route route;
    qint64 maxBytes;
    Outcome outcome;
    QByteArray body;
    // Looked for anywhere in the error; an empty string matches every error.
    const char *errorPart;
};

class QtHttpFetchAnswers : public QtHttpFetchTest, public testing::WithParamInterface<AnswerCase> {};

} // namespace

TEST_P(QtHttpFetchAnswers, endOnce)
{
    const AnswerCase &c = GetParam();
    server.serve(QStringLiteral("/file"), c.route);
    get(server.url(QStringLiteral("/file")), c.maxBytes);
    ASSERT_TRUE(waitForResponse());
    EXPECT_EQ(responses.first().outcome, c.outcome);
    EXPECT_EQ(responses.first().body, c.body);
    EXPECT_TRUE(responses.first().error.contains(QString::fromUtf8(c.errorPart)))
        << responses.first().error.toStdString();
    EXPECT_EQ(server.userAgents, QStringList{QStringLiteral("Pellow/1.0")});
    // 60 s is past the 30 s idle limit, so an idle timer left running after the answer would show
    // up as a second response.
    clock.advance(60s);
    EXPECT_EQ(responses.size(), 1);
}

// The limit is inclusive: with 5 allowed, "12345" arrives whole, while "123456" ends as tooLarge
// and its body is dropped. An HTTP error status also gives no body.
INSTANTIATE_TEST_SUITE_P(
    Answers, QtHttpFetchAnswers,
    testing::Values(AnswerCase{"body", {200, "release bytes"}, 1024, Outcome::ok, "release bytes", ""},
                    AnswerCase{"bodyOfExactlyTheLimit", {200, "12345"}, 5, Outcome::ok, "12345", ""},
                    AnswerCase{"notFound", {404, "gone"}, 1024, Outcome::failed, {}, "Not Found"},
                    AnswerCase{"serverError", {500, "oops"}, 1024, Outcome::failed, {}, "server replied"},
                    AnswerCase{"pastTheLimit", {200, "123456"}, 5, Outcome::tooLarge, {}, ""}),
    pellow::test::CaseName());

TEST_F(QtHttpFetchTest, refusedConnectionFails)
{
    get(QUrl(QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(closedLoopbackPort())));
    ASSERT_TRUE(waitForResponse());
    EXPECT_EQ(responses.first().outcome, Outcome::failed);
    EXPECT_TRUE(responses.first().error.contains(QStringLiteral("refused"))) << responses.first().error.toStdString();
}

TEST_F(QtHttpFetchTest, onlyWebAddressesAreFetchedAndNeverFromInsideTheCall)
{
    for (const char *address : {"file:///etc/hostname", "ftp://127.0.0.1/x", "data:,hello"}) {
        // Each address must produce exactly one response of its own, so the earlier one is removed
        // first.
        responses.clear();
        get(QUrl(QString::fromUtf8(address)));
        EXPECT_TRUE(responses.isEmpty()) << address;
        clock.runPending();
        ASSERT_EQ(responses.size(), 1) << address;
        EXPECT_EQ(responses.first().outcome, Outcome::failed);
        EXPECT_TRUE(responses.first().error.startsWith(QStringLiteral("Not a web address"))) << address;
    }
    EXPECT_TRUE(server.requests.isEmpty());
}

TEST_F(QtHttpFetchTest, silentServerTimesOutOnTheClockAndTheConnectionIsClosed)
{
    server.serve(QStringLiteral("/slow"), {200, {}, true});
    get(server.url(QStringLiteral("/slow")));
    // The request must have arrived before the clock moves, so that the time-out meets an open
    // connection whose closing the server can count.
    ASSERT_TRUE(pumpUntil([this] { return server.requests.size() == 1; }));
    clock.advance(29.9s);
    EXPECT_TRUE(responses.isEmpty());
    clock.advance(0.1s);
    ASSERT_EQ(responses.size(), 1);
    EXPECT_EQ(responses.first().outcome, Outcome::timedOut);
    EXPECT_TRUE(pumpUntil([this] { return server.abandonedSilentRequests == 1; }));
}

// A server that sends a byte now and then keeps the idle time-out from ever
// passing (here: one longer than the whole limit); the whole limit ends it.
TEST_F(QtHttpFetchTest, anAnswerThatNeverEndsStopsAtTheWholeTimeLimit)
{
    server.serve(QStringLiteral("/trickle"), {200, "first bytes", false, 1000});
    get(server.url(QStringLiteral("/trickle")), 1024, 120s, 60s);
    // With 120 s idle and 60 s in total, reaching 60 s can only trip the whole limit, which
    // reports tooSlow rather than timedOut.
    ASSERT_TRUE(pumpUntil([this] { return server.requests.size() == 1; }));
    clock.advance(59.9s);
    EXPECT_TRUE(responses.isEmpty());
    clock.advance(0.1s);
    ASSERT_EQ(responses.size(), 1);
    EXPECT_EQ(responses.first().outcome, Outcome::tooSlow);
    EXPECT_TRUE(pumpUntil([this] { return server.abandonedSilentRequests == 1; }));
}

// An endless body from another process: the transfer stops at its limit and
// holds no more than that, whatever the server has sent meanwhile.
TEST_F(QtHttpFetchTest, anEndlessBodyStopsAtTheLimitWithMemoryBounded)
{
    QProcess stream;
    // The child binds to a free port and prints it flushed, so it can be read here at once. Its
    // answer has no Content-Length and runs up to 2048 chunks of 1 MiB, or 2 GiB, unless the
    // client hangs up, which ends the loop with an OSError.
    stream.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(R"(
import socket, sys
server = socket.create_server(('127.0.0.1', 0))
print(server.getsockname()[1], flush=True)
client, _ = server.accept()
client.recv(65536)
client.sendall(b'HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n')
chunk = b'\0' * 1048576
try:
    for _ in range(2048):
        client.sendall(chunk)
except OSError:
    pass
)")});
    ASSERT_TRUE(stream.waitForReadyRead(10000));
    const int port = stream.readLine().trimmed().toInt();
    const qint64 before = peakResidentKiB();
    get(QUrl(QStringLiteral("http://127.0.0.1:%1/stream").arg(port)), 4 * 1024 * 1024);
    ASSERT_TRUE(waitForResponse());
    EXPECT_EQ(responses.first().outcome, Outcome::tooLarge);
    EXPECT_TRUE(responses.first().body.isEmpty());
    // The peak never falls, so this is growth beyond the earlier peak; it must stay below 32 MiB
    // for a 4 MiB limit.
    [[maybe_unused]] const qint64 grown = peakResidentKiB() - before;
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer keeps freed memory in quarantine: there only the outcome counts.
    EXPECT_LT(grown, 32 * 1024) << grown << " KiB";
#endif
    // Released before the wait, so that the transfer cannot hold the connection open while the
    // child is still sending.
    transfer.reset();
    stream.waitForFinished(10000);
}

TEST_F(QtHttpFetchTest, destroyingTheTransferCancelsItWithoutACompletion)
{
    server.serve(QStringLiteral("/slow"), {200, {}, true});
    get(server.url(QStringLiteral("/slow")));
    ASSERT_TRUE(pumpUntil([this] { return server.requests.size() == 1; }));
    transfer.reset();
    EXPECT_TRUE(pumpUntil([this] { return server.abandonedSilentRequests == 1; }));
    clock.advance(60s);
    EXPECT_TRUE(responses.isEmpty());
}

TEST_F(QtHttpFetchTest, requestsGoThroughTheProxyTheUserSet)
{
    LoopbackHttpServer proxy;
    const QString feed = QStringLiteral("http://updates.pellow.invalid/feed.xml");
    // A client sends a proxy the full address as the request target, so the route is the whole
    // URL. Names under .invalid do not resolve, so the answer can only come through the proxy.
    proxy.serve(feed, {200, "from the proxy"});
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", proxy.url(QString()).toEncoded());
    get(QUrl(feed));
    const bool answered = waitForResponse();
    // The variable is restored before the assertion, because a failing ASSERT_TRUE returns at once
    // and would leave the proxy set for later tests.
    if (saved.isEmpty())
        qunsetenv("http_proxy");
    else
        qputenv("http_proxy", saved);
    ASSERT_TRUE(answered);
    EXPECT_EQ(proxy.requests, QStringList{feed});
    EXPECT_EQ(responses.first().body, "from the proxy");
}
