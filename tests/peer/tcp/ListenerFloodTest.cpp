/*
 * Puts the TCP listener under a shortage of descriptors and under floods of half-sent requests,
 * and checks that the saved peer still gets its answer. The address a client connects from decides
 * whether it counts as the peer or as a stranger. Sockets the tests need later are created before
 * descriptors are made scarce, since afterwards none could be opened. The listener's pauses follow
 * the test clock and have to be advanced by hand.
 */
#include "ScarceDescriptors.h"
#include "peer/StoreFixture.h"
#include "peer/tcp/DescriptorBudget.h"
#include "peer/tcp/TcpListener.h"

#include <QProcess>

#include <algorithm>

using namespace pellow;
using namespace pellow::test;
using namespace std::chrono_literals;

namespace {

const QString kNet = QStringLiteral("NetworkService");

// Out of descriptors, accept() fails at once for every waiting connection:
// the listener must neither stop for good nor leave them hanging.
TEST_F(ListenerTest, outOfDescriptorsItTurnsStrangersAwayServesThePeerAndResumes)
{
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' own checks open descriptors, and this test leaves none";
#endif
    PreparedClient stranger(kStrangerAddress), peer(kPeerAddress), later(kStrangerAddress);
    DescriptorLimit limit(limitLeavingFree(64));
    ASSERT_TRUE(limit.isSet());
    // Takes the 64 descriptors that the new limit left, so the listener's next accept() has none.
    // Being declared last, it is destroyed before the limit is restored.
    DescriptorHog hog;
    ASSERT_GT(hog.taken(), 0);

    ASSERT_TRUE(stranger.send(listenerPort(), framed("HEALTH_CHECK")));
    ASSERT_TRUE(pumpUntil(clock, [&] { return stranger.poll(); })) << "closed at once, not left waiting";
    EXPECT_TRUE(stranger.received.isEmpty());
    EXPECT_EQ(logs.messages(kNet, log::Level::Error), QStringList{"Listener error: Too many open files"});

    ASSERT_TRUE(peer.send(listenerPort(), framed("HEALTH_CHECK")));
    // After a failed accept the listener waits this long before it tries again, so without the
    // step the peer would stay in the queue.
    clock.advance(TcpListener::acceptPause);
    ASSERT_TRUE(pumpUntil(clock, [&] { return peer.poll(); }));
    EXPECT_EQ(peer.received, framed("OP_SUCCESS")) << "the saved peer is answered on the reserve";

    hog.release();
    ASSERT_TRUE(later.send(listenerPort(), framed("HEALTH_CHECK")));
    clock.advance(TcpListener::acceptPause);
    ASSERT_TRUE(pumpUntil(clock, [&] { return later.poll(); }));
    EXPECT_EQ(later.received, framed("OP_SUCCESS")) << "accepting resumed";
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "Listener accepting again"));
    EXPECT_EQ(logs.messages(kNet, log::Level::Error).size(), 1) << "the shortage is told once";
}

// Connections from strangers beyond the cap push out the oldest idle ones
// (still waiting for the rest of a message), and never the saved peer's request.
TEST_F(ListenerTest, idleStrangersBeyondTheCapAreTurnedAwayAndThePeerIsServed)
{
    // With the 64 places named in the log line this makes 100 clients, of which 36 must be closed.
    constexpr int kFlood = TcpListener::maxConnections + 36;
    std::vector<std::unique_ptr<RawClient>> flood;
    for (int i = 0; i < kFlood; ++i)
        flood.push_back(client(kStrangerAddress, "HEALTH_"));
    const auto closedCount = [&] {
        return std::count_if(flood.begin(), flood.end(), [](const auto &c) { return c->closed; });
    };
    ASSERT_TRUE(pumpUntil(clock, [&] { return closedCount() == kFlood - TcpListener::maxConnections; }));
    // Gives the listener time to close more than it should, since the wait above ends as soon as
    // the count is reached.
    pumpFor(clock, 50ms);
    EXPECT_EQ(closedCount(), kFlood - TcpListener::maxConnections);
    // One line for the whole flood, not one for each of the 36 closed connections.
    EXPECT_EQ(logs.messages(kNet, log::Level::Error).filter("Listener full (64 of 64 connections)").size(), 1);

    auto peer = client(kPeerAddress, framed("HEALTH_CHECK"));
    ASSERT_TRUE(waitClosed(*peer));
    EXPECT_EQ(peer->received, framed("OP_SUCCESS"));
    auto stranger = client(kStrangerAddress, framed("HEALTH_CHECK"));
    ASSERT_TRUE(waitClosed(*stranger));
    EXPECT_EQ(stranger->received, framed("OP_SUCCESS"));
    // The peer found 64 places taken and cost one idle stranger its own, making 37. Its connection
    // had ended when the last stranger came, so that one fitted in without pushing out another.
    EXPECT_EQ(closedCount(), kFlood - TcpListener::maxConnections + 1) << "the peer pushed out one idle stranger";
    EXPECT_TRUE(std::none_of(flood.begin(), flood.end(), [](const auto &c) { return !c->received.isEmpty(); }));
}

// With few descriptors under the limit, a flood of strangers still leaves
// enough for a worker run and the saved peer's request.
TEST_F(ListenerTest, aFloodLeavesSpareDescriptorsForWorkerRunsAndThePeer)
{
    PreparedClient peer(kPeerAddress);
    // The flood runs in a child process started before the limit is lowered: its ends of the
    // connections use none of this process's descriptors, and its own limit stays as it was.
    ConnectionFlood flood(listenerPort(), 3 * TcpListener::maxConnections);
    DescriptorLimit limit(limitLeavingFree(DescriptorBudget::spareDescriptors + 20));
    ASSERT_TRUE(limit.isSet());
    pumpFor(clock, 300ms);

    // Allows four descriptors fewer than the spare number.
    EXPECT_GE(freeDescriptors(), DescriptorBudget::spareDescriptors - 4);
    QProcess worker;
    // Starting a process needs descriptors for its pipes, so this fails if the flood has used them
    // up.
    worker.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(worker.waitForFinished(5000)) << worker.errorString().toStdString();
    EXPECT_EQ(worker.exitCode(), 0);

    ASSERT_TRUE(peer.send(listenerPort(), framed("HEALTH_CHECK")));
    ASSERT_TRUE(pumpUntil(clock, [&] { return peer.poll(); }));
    EXPECT_EQ(peer.received, framed("OP_SUCCESS"));
}

} // namespace
