/*
 * Runs two device stores against each other over loopback sockets and checks what a message may do
 * depending on the key that vouches for it. The fixture saves the two computers as each other's
 * peer, with or without keys, and pumpUntil() then drives the sockets and the shared virtual
 * clock. captured() diverts a genuine request to a scripted peer, and deliverToB() hands such
 * bytes to b, unchanged or altered, so a test decides when and how often b sees them. Results are
 * read from the saved records, the handler's calls, the reply bytes and the log.
 */
#include "StoreFixture.h"
#include "peer/tcp/BonjourTransport.h"
#include "peer/trust/TrustWire.h"

using namespace pellow;
using namespace pellow::test;
using namespace std::chrono_literals;

namespace {

const QString kNet = QStringLiteral("NetworkService");
const QString kIdA = QStringLiteral("AAAAAA11222233334444555566667777");
const QString kIdB = QStringLiteral("BBBBBB11222233334444555566667777");
const QString kLoopback = QStringLiteral("127.0.0.1");

// One computer of the pair: a store with its own preference file (and so
// its own identity key), listening on loopback.
struct Computer {
    Computer(VirtualClock &clock, const QString &identity)
    {
        // Both values are written before start(), because the store is built on this preference
        // file.
        prefs.preferences->setValue(PreferenceKeys::transportMode, QStringLiteral("bonjour"));
        prefs.preferences->setValue(PreferenceKeys::peerIdentityID, identity);
        start(clock);
    }
    // Also a restart: the same preference file and key file.
    void start(VirtualClock &clock)
    {
        // The old store has to go first. The assignment below would otherwise build the new one
        // while the old one still lives on the same preferences, discovery and handler.
        store.reset();
        store = std::make_unique<NetworkDeviceStore>(*prefs.preferences, clock, names,
                                                     PeerTransports{{}, bonjourTransportFactory(&discovery)});
        store->setRequestHandler(&handler);
    }
    // Takes the latest publication, since a restarted store may listen on another port. last()
    // needs a non-empty list, so the store must have published before this is called.
    quint16 port() const { return discovery.publications.last().port; }
    NetworkDevice record(const QString &identity, const QString &name, const QDateTime &now,
                         std::optional<QByteArray> key) const
    {
        // The one date serves as last update and as last reachable time, and the record is active,
        // so it reads as a peer that was seen just now.
        NetworkDevice device{identity, name, kLoopback, port(), now, true, now};
        device.publicKey = std::move(key);
        return device;
    }

    TempPreferences prefs;
    FakeComputerName names;
    FakeServiceDiscovery discovery;
    RecordingRequestHandler handler;
    // Declared last so that it is destroyed first, while the preferences, names, discovery and
    // handler it was given still exist.
    std::unique_ptr<NetworkDeviceStore> store;
};

class KeyedPeers : public testing::Test {
protected:
    // Each saves the other, with the key its record published or without.
    void saveEachOther(bool withKeys)
    {
        // Both stores are already listening here: record() reads the other computer's published
        // port, and the key comes from its running store.
        a.store->setPeer(
            b.record(kIdB, "B", clock.wallNow(), withKeys ? std::optional(b.store->publicKey()) : std::nullopt));
        b.store->setPeer(
            a.record(kIdA, "A", clock.wallNow(), withKeys ? std::optional(a.store->publicKey()) : std::nullopt));
    }
    // What `from` sends for the command to its saved peer, caught on the way.
    QByteArray captured(Computer &from, DeviceCommand command)
    {
        // This copy is handed back at the end, so the detour's address does not stay in the saved
        // record.
        const NetworkDevice peer = *from.store->activePeer();
        ScriptedPeer catcher;
        // A scripted peer is silent by default. The failure reply gives the command an end, which
        // the second wait below needs.
        catcher.reply({framed("OP_FAILED")});
        NetworkDevice detour = peer;
        detour.host = catcher.host();
        detour.port = catcher.port();
        from.store->setNetworkDevices({detour});
        // Lets a command that is already under way finish first, so it cannot get in the way of
        // the one sent here.
        EXPECT_TRUE(pumpUntil(clock, [&] { return !from.store->isOutboundCommandInFlight(); }));
        from.store->sendCommand(command, std::nullopt, {});
        EXPECT_TRUE(pumpUntil(clock, [&] { return !from.store->isOutboundCommandInFlight(); }));
        from.store->setNetworkDevices({peer});
        const QByteArray text = commandText(command).toUtf8();
        // The catcher may have collected other commands too, so the request is picked by its
        // command line. The newline asks for a detail behind the command: a bare, unsigned one is
        // not returned and ends in the failure below.
        for (const QByteArray &request : std::as_const(catcher.requests))
            if (request.startsWith(text + '\n'))
                return request;
        ADD_FAILURE() << "nothing caught";
        return {};
    }
    // Sends the message to b's listener from loopback (a's address) and returns the reply.
    QByteArray deliverToB(const QByteArray &message, bool release = true)
    {
        // Captured requests come without their delimiter, so the zero byte that ends a message is
        // added here.
        RawClient client(QHostAddress::LocalHost, b.port(), message + '\0');
        // Two things can end this wait: a refused message gets its answer and the connection
        // closes, or the handler now holds a release that waits for its result.
        pumpUntil(
            clock, [&] { return client.closed || bool(b.handler.pendingRelease); }, 2000ms);
        // The stored callback is emptied before it is called, so a later delivery does not find an
        // old one and take it for its own.
        if (b.handler.pendingRelease && release)
            std::exchange(b.handler.pendingRelease, {})(true);
        pumpUntil(
            clock, [&] { return client.closed; }, 2000ms);
        return client.received;
    }

    // An error line refused the command for that reason, from whatever address.
    bool refusedFor(const QString &command, const QString &reason) const
    {
        const QStringList errors = logs.messages(kNet, log::Level::Error);
        return std::any_of(errors.begin(), errors.end(), [&](const QString &line) {
            return line.startsWith("Refusing " + command + " from ") && line.endsWith(": " + reason);
        });
    }

    // The clock comes before the computers because their constructors take it. Members are
    // destroyed in reverse order, so it also outlives both stores.
    VirtualClock clock;
    LogCapture logs;
    Computer a{clock, kIdA};
    Computer b{clock, kIdB};
};

TEST_F(KeyedPeers, bothPinAtTheFirstAnswerAndShowTheSameCode)
{
    // Neither record has a key yet, so there is nothing to compare and no code.
    saveEachOther(false);
    EXPECT_FALSE(a.store->comparisonCode());
    // The test sends no command itself. Once virtual time moves on, the stores talk to each other
    // on their own, and each pins the key it gets with the first answer.
    clock.advance(3s);
    ASSERT_TRUE(pumpUntil(clock, [&] { return a.store->activePeer()->isKeyed() && b.store->activePeer()->isKeyed(); }));
    // Compared crosswise: what a pinned must be b's own key, and the other way round.
    EXPECT_EQ(a.store->activePeer()->publicKey, b.store->publicKey());
    EXPECT_EQ(b.store->activePeer()->publicKey, a.store->publicKey());
    EXPECT_TRUE(a.store->activePeer()->keyPinnedAtFirstAnswer);
    ASSERT_TRUE(a.store->comparisonCode());
    EXPECT_EQ(a.store->comparisonCode(), b.store->comparisonCode());
    EXPECT_EQ(a.store->comparisonCode()->size(), 7);
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "Pinned the peer's key at its first answer"));

    // Kept in the saved record: after a restart the peer is still keyed.
    a.start(clock);
    // Checked right after the restart, with no event loop run in between, so the key can come from
    // the saved record but not from a new answer.
    EXPECT_TRUE(a.store->activePeer()->isKeyed());
    EXPECT_EQ(a.store->comparisonCode(), b.store->comparisonCode());
}

TEST_F(KeyedPeers, aSignedPleaseReleaseGetsASignedSuccess)
{
    saveEachOther(true);
    // The key came with the record, so it does not count as pinned at a first answer.
    EXPECT_FALSE(a.store->activePeer()->keyPinnedAtFirstAnswer);
    std::optional<RequestOutcome> outcome;
    a.store->sendCommand(DeviceCommand::pleaseRelease, std::nullopt, [&](const RequestOutcome &o) { outcome = o; });
    // The handler answers nothing by itself. The request stays open until the test calls the
    // stored callback, and a's outcome arrives after that.
    ASSERT_TRUE(pumpUntil(clock, [&] { return bool(b.handler.pendingRelease); }));
    b.handler.pendingRelease(true);
    ASSERT_TRUE(pumpUntil(clock, [&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->reply, DeviceCommand::operationSuccess);
    ASSERT_TRUE(outcome->detail);
    // The signature travels in the detail, on the line behind the command.
    EXPECT_TRUE(outcome->detail->startsWith("sig1 "));
}

TEST_F(KeyedPeers, aVerifiedRequestFromAnotherAddressIsThePeer)
{
    saveEachOther(true);
    const QByteArray request = captured(a, DeviceCommand::pleaseRelease);
    NetworkDevice elsewhere = *b.store->activePeer();
    // This address is from a range reserved for documentation, so the request that arrives from
    // loopback cannot match the saved host. What identifies the sender is the signature.
    elsewhere.host = QStringLiteral("192.0.2.7");
    b.store->setNetworkDevices({elsewhere});
    const QByteArray reply = deliverToB(request);
    // There is exactly one call, because the captured request went to the scripted peer and b sees
    // it here for the first time.
    EXPECT_EQ(b.handler.calls, QStringList{"releaseForPeer"});
    EXPECT_TRUE(reply.startsWith("OP_SUCCESS\nsig1 ")) << reply.constData();
}

// One altered or foreign message and the reason that b must log for refusing it. The clock is
// passed in so that a case can shift time after the request was signed.
struct RefusalCase {
    const char *name;
    // Builds the message from what a, and a stranger holding a's id, sent.
    std::function<QByteArray(const QByteArray &fromA, const QByteArray &fromStranger, VirtualClock &clock)> message;
    const char *reason;
    // gtest finds this function by argument lookup and prints the case's name instead of the
    // object's bytes.
    friend void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }
};

class RefusedRequests : public KeyedPeers, public testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusedRequests, getOpFailedAndChangeNothing)
{
    saveEachOther(true);
    // Same id as a, but its own preference folder and therefore its own key: its requests are well
    // formed and signed, just not with the key that b has saved.
    Computer stranger(clock, kIdA);
    stranger.store->setPeer(b.record(kIdB, "B", clock.wallNow(), b.store->publicKey()));
    const QByteArray fromA = captured(a, DeviceCommand::pleaseRelease);
    const QByteArray fromStranger = captured(stranger, DeviceCommand::pleaseRelease);
    // Built after both captures, so a case that moves the clock changes the age of a finished
    // signature.
    const QByteArray message = GetParam().message(fromA, fromStranger, clock);
    // Drops calls from the setup, so that whatever is in the list later was caused by the message.
    b.handler.calls.clear();
    const NetworkDevice before = *b.store->activePeer();
    b.start(clock); // what it accepted counts across a restart

    // The length is given because the reply includes its delimiter: nine letters and the zero byte
    // make 10. Without it the constructor would stop at the zero.
    EXPECT_EQ(deliverToB(message), QByteArray("OP_FAILED\0", 10));
    EXPECT_TRUE(b.handler.calls.isEmpty());
    NetworkDevice after = *b.store->activePeer();
    // These three fields can change with the restart and the passing of time, whatever the message
    // does. They are levelled so that the comparison covers the rest of the record.
    after.isActive = before.isActive;
    after.lastReachableAt = before.lastReachableAt;
    after.lastUpdated = before.lastUpdated;
    EXPECT_EQ(after, before);
    // The command is the text before the first newline, such as RELEASED in the case that swaps
    // the command.
    EXPECT_TRUE(refusedFor(QString::fromUtf8(message).section(u'\n', 0, 0), GetParam().reason))
        << logs.messages(kNet, log::Level::Error).join(" | ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Trust, RefusedRequests,
                         testing::Values(RefusalCase{"unsigned",
                                                     [](const QByteArray &, const QByteArray &, VirtualClock &) {
                                                         return QByteArray("PLEASE_RELEASE");
                                                     },
                                                     "unsigned"},
                                         RefusalCase{
                                             "strangersKey",
                                             [](const QByteArray &, const QByteArray &s, VirtualClock &) { return s; },
                                             "wrong signature"},
                                         RefusalCase{"otherCommandsSignature",
                                                     [](const QByteArray &a, const QByteArray &, VirtualClock &) {
                                                         // Keeps a's genuine signature but puts another
                                                         // command in front: "PLEASE_RELEASE\nsig1 ..."
                                                         // becomes "RELEASED\nsig1 ...". The refusal shows
                                                         // that the signature covers the command too.
                                                         return "RELEASED" + a.mid(a.indexOf('\n'));
                                                     },
                                                     "wrong signature"},
                                         RefusalCase{"stale",
                                                     [](const QByteArray &a, const QByteArray &, VirtualClock &clock) {
                                                         // One second past the limit of 120.
                                                         clock.advance(121s);
                                                         return a;
                                                     },
                                                     "time stamp more than 2 minutes away"},
                                         RefusalCase{"fromTheFuture",
                                                     [](const QByteArray &a, const QByteArray &, VirtualClock &clock) {
                                                         // Sets the wall clock back, so the stamp now lies
                                                         // 121 seconds ahead of b's time. The limit holds in
                                                         // both directions.
                                                         clock.setWallNow(clock.wallNow().addSecs(-121));
                                                         return a;
                                                     },
                                                     "time stamp more than 2 minutes away"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(KeyedPeers, aReplayedRequestIsRefusedAlsoAfterARestart)
{
    saveEachOther(true);
    // The capture never reaches b, so the first delivery is new to it and the second, with the
    // same bytes, is the replay.
    const QByteArray request = captured(a, DeviceCommand::pleaseRelease);
    EXPECT_TRUE(deliverToB(request).startsWith("OP_SUCCESS\n"));
    // The restart discards everything held in memory, so the refusal below has to rest on the
    // counter in the saved record.
    b.start(clock);
    b.handler.calls.clear();
    EXPECT_EQ(deliverToB(request), QByteArray("OP_FAILED\0", 10));
    EXPECT_TRUE(b.handler.calls.isEmpty());
    EXPECT_TRUE(refusedFor("PLEASE_RELEASE", "counter not above the last accepted"));
    // The next one a sends goes through.
    EXPECT_TRUE(deliverToB(captured(a, DeviceCommand::pleaseRelease)).startsWith("OP_SUCCESS\n"));
}

TEST_F(KeyedPeers, anUnsignedSuccessIsNoRelease)
{
    saveEachOther(true);
    ScriptedPeer impostor;
    // Sits at the peer's saved address and says yes, but without a signature. Believing it would
    // mean taking the device for released.
    impostor.reply({framed("OP_SUCCESS")});
    NetworkDevice peer = *a.store->activePeer();
    peer.host = impostor.host();
    peer.port = impostor.port();
    a.store->setNetworkDevices({peer});
    std::optional<RequestOutcome> outcome;
    a.store->sendCommand(DeviceCommand::pleaseRelease, std::nullopt, [&](const RequestOutcome &o) { outcome = o; });
    ASSERT_TRUE(pumpUntil(clock, [&] { return outcome.has_value(); }));
    // The caller gets a failure with its own detail, so it can tell an answer that was not
    // verified from a plain refusal.
    EXPECT_EQ(*outcome, (RequestOutcome{DeviceCommand::operationFailed, QStringLiteral("unverified")}));
    EXPECT_TRUE(logs.contains(kNet, log::Level::Error, "Refusing the answer to PLEASE_RELEASE: unsigned"));
}

TEST_F(KeyedPeers, aHealthCheckAnsweredWithAnotherKeyIsNoAnswer)
{
    saveEachOther(true);
    // Carries b's id but has a key of its own, so it answers the check with the wrong signature.
    Computer stranger(clock, kIdB);
    NetworkDevice peer = *a.store->activePeer();
    peer.port = stranger.port();
    // record() marked the peer as just seen. Without clearing that, it would still count as
    // reachable and the check below could not tell whether the answer was believed.
    peer.isActive = false;
    peer.lastReachableAt.reset();
    a.store->setNetworkDevices({peer});
    std::optional<RequestOutcome> outcome;
    a.store->sendCommand(DeviceCommand::healthCheck, std::nullopt, [&](const RequestOutcome &o) { outcome = o; });
    ASSERT_TRUE(pumpUntil(clock, [&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome->reply, DeviceCommand::operationFailed);
    EXPECT_FALSE(a.store->isPeerReachable());
    // The foreign answer must not replace the saved key either.
    EXPECT_EQ(a.store->activePeer()->publicKey, b.store->publicKey());
}

TEST_F(KeyedPeers, aRecordWithThePeersKeyElsewhereMovesItOnlyOnceThatAddressProvedTheKey)
{
    saveEachOther(true);
    NetworkDevice stale = *a.store->activePeer();
    // Any port other than b's will do here, so that a move of the record can be seen.
    stale.port = 1;
    a.store->setNetworkDevices({stale});
    const ResolvedService moved{
        QStringLiteral("Pellow-BBBBBB"),
        QMap<QString, QByteArray>{{"id", kIdB.toUtf8()}, {"name", "B"}, {"pk", b.store->publicKey().toBase64()}},
        {kLoopback},
        b.port()};
    Q_EMIT a.discovery.serviceResolved(moved);
    // No event loop has run since the signal, so no answer can have come in. The record alone must
    // not change the address.
    EXPECT_EQ(a.store->activePeer()->port, 1) << "not before the answer";
    ASSERT_TRUE(pumpUntil(clock, [&] { return a.store->activePeer()->port == b.port(); }));

    // A stranger with the same record but its own listener proves nothing.
    Computer stranger(clock, kIdB);
    // Still names b's id and public key, but leads to the stranger's listener, which cannot sign
    // with b's private key.
    ResolvedService spoof = moved;
    spoof.port = stranger.port();
    Q_EMIT a.discovery.serviceResolved(spoof);
    // There is no event to wait for when nothing should happen, so the loop runs for a fixed time.
    pumpFor(clock, 200ms);
    EXPECT_EQ(a.store->activePeer()->port, b.port());
}

} // namespace
