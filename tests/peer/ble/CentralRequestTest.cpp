/*
 * Checks how the central role carries a command to the peer and hands back one result through a
 * completion, which collect() appends to replies. A request is either written at once with
 * writeCommand or held by queueCommand until the link is ready. A nullopt result stands for a
 * request that ended without a usable reply: refused, superseded, timed out or stopped.
 * Completions arrive in a later clock step, so runPending or advance comes before replies is
 * checked for a result.
 */
#include "CentralRoleFixture.h"

using namespace pellow;
using namespace pellow::test;
using namespace std::chrono_literals;

namespace {

using Replies = QList<std::optional<QString>>;

// The reply event alone leaves replies empty; the completion runs in the next step, so a caller is
// not re-entered from inside the radio callback. Going 30 s on, past the 10 s limit, shows that
// the answered request's time-out adds no second result and does not disturb the link.
TEST_F(CentralRoleTest, writesOneRequestAndDeliversItsReplyOnALaterStep)
{
    bringUp();
    role->writeCommand(QStringLiteral("PLEASE_RELEASE"), 10s, collect());
    EXPECT_EQ(central.calls.last(), "write " + kPeerPeripheral + " PLEASE_RELEASE");
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "BLE wrote command"));
    link.reply("OP_SUCCESS");
    EXPECT_TRUE(replies.isEmpty());
    clock.runPending();
    EXPECT_EQ(replies, Replies{QStringLiteral("OP_SUCCESS")});
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "BLE received response"));
    clock.advance(30s);
    EXPECT_EQ(replies.size(), 1);
    EXPECT_TRUE(role->isReady());
}

TEST_F(CentralRoleTest, aWriteWhileNotReadyGetsNothing)
{
    makeRole();
    role->writeCommand(QStringLiteral("CONNECTED"), 10s, collect());
    clock.runPending();
    EXPECT_EQ(replies, Replies{std::nullopt});
    EXPECT_TRUE(central.calls.filter("write").isEmpty());
}

// The first request would time out at 10 s and the second, written at 6 s, at 16 s. The reply
// comes at 15 s, so it reaches the second request only if the first one's timer is gone and the
// second has its own full 10 s.
TEST_F(CentralRoleTest, aSecondWriteSupersedesTheFirst)
{
    bringUp();
    role->writeCommand(QStringLiteral("CONNECTED"), 10s, collect());
    clock.advance(6s);
    role->writeCommand(QStringLiteral("RELEASED"), 10s, collect());
    clock.runPending();
    EXPECT_EQ(replies, Replies{std::nullopt});
    // The first request's time-out went with it.
    clock.advance(9s);
    link.reply("OP_SUCCESS");
    clock.runPending();
    EXPECT_EQ(replies, (Replies{std::nullopt, QStringLiteral("OP_SUCCESS")}));
    EXPECT_FALSE(logs.contains(kNet, log::Level::Error, "BLE command timed out"));
}

TEST_F(CentralRoleTest, aHeldRequestIsWrittenOnceTheLinkIsReady)
{
    makeRole();
    role->queueCommand(QStringLiteral("PLEASE_RELEASE"), 10s, collect());
    clock.advance(3s);
    link.bringUp();
    EXPECT_EQ(central.calls.last(), "write " + kPeerPeripheral + " PLEASE_RELEASE");
    // The held command goes out while the link is becoming ready, so its log line comes just
    // before the one announcing the full connection.
    EXPECT_EQ(netLines().mid(netLines().size() - 2), QStringList({"BLE wrote command", "BLE peer fully connected"}));
    // The reply comes 5 s after the write but 8 s after queueing. The wait for readiness must have
    // ended with the write, or it could fail a request already on its way. OP_FAILED is still a
    // reply and is delivered as text, not as nullopt.
    clock.advance(5s);
    link.reply("OP_FAILED");
    clock.runPending();
    EXPECT_EQ(replies, Replies{QStringLiteral("OP_FAILED")});
    EXPECT_FALSE(logs.contains(kNet, log::Level::Error, "BLE command could not start before peer was ready"));
}

TEST_F(CentralRoleTest, aNewerHeldRequestSupersedesTheOlder)
{
    makeRole();
    role->queueCommand(QStringLiteral("CONNECTED"), 10s, collect());
    clock.advance(4s);
    role->queueCommand(QStringLiteral("RELEASED"), 10s, collect());
    clock.advance(4s);
    EXPECT_EQ(replies, Replies{std::nullopt});
    link.bringUp();
    EXPECT_EQ(central.calls.filter("write"), QStringList{"write " + kPeerPeripheral + " RELEASED"});
}

// An OP_SUCCESS that comes before any request is not kept for the next one. After the write, bytes
// that are not UTF-8 and good text on the command characteristic are both passed over without
// ending the request, which stays open until its 10 s run out.
TEST_F(CentralRoleTest, repliesThatAreNotTextOrNotAskedForAreDropped)
{
    bringUp();
    link.reply("OP_SUCCESS");
    clock.runPending();
    role->writeCommand(QStringLiteral("CONNECTED"), 10s, collect());
    link.reply(QByteArray("\xff\xfe", 2));
    Q_EMIT central.valueUpdated(kPeerPeripheral, gatt::commandUuid, "OP_SUCCESS");
    clock.runPending();
    EXPECT_TRUE(replies.isEmpty());
    clock.advance(10s);
    EXPECT_EQ(replies, Replies{std::nullopt});
}

// The 10 bytes of OP_SUCCESS plus 512 spaces make 522, over the 512 limit. Unlike an undecodable
// reply, this one ends the request without waiting for the time-out.
TEST_F(CentralRoleTest, aReplyLongerThanAnAttributeEndsTheRequestAtOnce)
{
    bringUp();
    role->writeCommand(QStringLiteral("HEALTH_CHECK"), 10s, collect());
    link.reply("OP_SUCCESS" + QByteArray(gatt::maxValueSize, ' '));
    clock.runPending();
    EXPECT_EQ(replies, Replies{std::nullopt});
    EXPECT_TRUE(logs.contains("NetworkService", log::Level::Error, "BLE reply dropped: 522 bytes, more than 512"));
}

// 0xD800 is half of a surrogate pair and has no UTF-8 form by itself. The request fails before it
// reaches the radio, and the link stays ready for the next one.
TEST_F(CentralRoleTest, aMessageThatIsNotUtf8IsNotWritten)
{
    bringUp();
    role->writeCommand(QStringLiteral("CONNECTED\n") + QChar(0xD800), 10s, collect());
    clock.runPending();
    EXPECT_EQ(replies, Replies{std::nullopt});
    EXPECT_TRUE(central.calls.filter("write").isEmpty());
    EXPECT_TRUE(role->isReady());
}

// Both completions must still run, once each, after stop; the further 60 s would reveal a timer
// left behind that reports a third result or acts on the ended link.
TEST_F(CentralRoleTest, stopEndsTheLinkAndFailsHeldAndPendingRequests)
{
    bringUp();
    role->writeCommand(QStringLiteral("CONNECTED"), 10s, collect());
    role->queueCommand(QStringLiteral("RELEASED"), 10s, collect());
    role->stop();
    clock.runPending();
    EXPECT_EQ(replies, (Replies{std::nullopt, std::nullopt}));
    EXPECT_EQ(central.calls.last(), "cancel " + kPeerPeripheral);
    EXPECT_FALSE(central.isScanning);
    EXPECT_FALSE(role->isReady());
    EXPECT_FALSE(role->recordAdvertisedBy(kPeerPeripheral));
    clock.advance(60s);
    EXPECT_EQ(replies.size(), 2);
}

TEST_F(CentralRoleTest, stopCancelsAScanStillToCome)
{
    bringUp();
    link.disconnected(std::nullopt);
    // Taken after the disconnect, so a scan started right away is already in the count and only a
    // delayed one could raise it.
    const int scans = central.scans;
    role->stop();
    clock.advance(5s);
    EXPECT_EQ(central.scans, scans);
}

} // namespace
