/*
 * Checks the side of the store that acts as a GATT server: it publishes a service, advertises once
 * that is confirmed, and answers commands that centrals write. A write is first acknowledged with
 * an ATT result, and the command's own reply follows as a notification on the response
 * characteristic, addressed to the central that wrote. That reply can come later, when a release
 * takes time, or be held for one retry when the transmit queue is full. The tests emit the fake's
 * signals in the order a real server would.
 */
#include "BLEStoreFixture.h"
#include "support/CaseName.h"

using namespace pellow;
using namespace pellow::test;
using namespace std::chrono_literals;

namespace {

using Response = FakeBlePeripheralManager::Response;
// The same address that the saved peer's peripheral has in the central tests, so writes from it
// can be matched to that peer; kOtherCentral is a different device.
const QString kWriter = kPeerPeripheral;
const QString kOtherCentral = QStringLiteral("/org/bluez/hci0/dev_77");

// Properties are compared as whole masks, so an extra permission on a characteristic fails too:
// the command one can only be written, the response one only notified and the key only read.
// Advertising must wait for serviceAdded, or a central could connect before the service is there
// to be found.
TEST_F(BLEStoreTest, publishesTheServiceThenAdvertisesUnderTheAdvertisedName)
{
    makeStore();
    ASSERT_EQ(peripheral.addedServices.size(), 1);
    const BleServiceDefinition &service = peripheral.addedServices.first();
    EXPECT_EQ(service.uuid, gatt::serviceUuid);
    ASSERT_EQ(service.characteristics.size(), 3);
    EXPECT_EQ(service.characteristics[0].uuid, gatt::commandUuid);
    EXPECT_EQ(service.characteristics[0].properties, unsigned(bleWrite));
    EXPECT_EQ(service.characteristics[1].uuid, gatt::responseUuid);
    EXPECT_EQ(service.characteristics[1].properties, unsigned(bleNotify));
    // The public key, for a central to read; one that does not know it passes it over.
    EXPECT_EQ(service.characteristics[2].uuid, gatt::publicKeyUuid);
    EXPECT_EQ(service.characteristics[2].properties, unsigned(bleRead));
    EXPECT_EQ(service.characteristics[2].value, store->publicKey());
    EXPECT_EQ(service.characteristics[2].value.size(), 32);
    EXPECT_FALSE(peripheral.isAdvertising);

    Q_EMIT peripheral.serviceAdded(gatt::serviceUuid, std::nullopt);
    EXPECT_TRUE(peripheral.isAdvertising);
    EXPECT_EQ(peripheral.advertisedName, "Pellow-AAAAAA-Studio");
    EXPECT_EQ(peripheral.advertisedServices, QList<QUuid>{gatt::serviceUuid});
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "BLE peripheral advertising started"));
}

TEST_F(BLEStoreTest, aFailedServiceIsLoggedAndNotAdvertised)
{
    makeStore();
    Q_EMIT peripheral.serviceAdded(gatt::serviceUuid, QStringLiteral("Already Exists"));
    EXPECT_TRUE(logs.contains(kNet, log::Level::Error, "BLE failed to add service: Already Exists"));
    EXPECT_FALSE(peripheral.isAdvertising);
}

class PeripheralState : public BLEStoreTest, public testing::WithParamInterface<BleManagerState> {};

// No service is added until power comes on. The second poweredOn signal publishes again without a
// check for an earlier publication, which is why two additions are expected.
TEST_P(PeripheralState, isLoggedAndWaitsForPower)
{
    peripheral.currentState = GetParam();
    makeStore();
    EXPECT_TRUE(peripheral.addedServices.isEmpty());
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, QStringLiteral("BLE peripheral state: %1").arg(int(GetParam()))));
    peripheral.setState(BleManagerState::poweredOn);
    peripheral.setState(BleManagerState::poweredOn);
    EXPECT_EQ(peripheral.addedServices.size(), 2);
}

INSTANTIATE_TEST_SUITE_P(NotPoweredOn, PeripheralState,
                         testing::Values(BleManagerState::unknown, BleManagerState::resetting,
                                         BleManagerState::unsupported, BleManagerState::unauthorized,
                                         BleManagerState::poweredOff),
                         pellow::test::CaseName());

struct WriteCase {
    const char *name;
    QUuid characteristic;
    std::optional<QByteArray> value;
    // The ATT result given to the writing central; it tells whether the write was accepted as
    // text, not whether the command succeeded.
    BleAttResult result;
    // Reply texts expected as notifications, empty where the central gets no more than the
    // acknowledgement.
    QStringList notified;

    friend void PrintTo(const WriteCase &c, std::ostream *os) { *os << c.name; }
};

class IncomingWrite : public BLEStoreTest, public testing::WithParamInterface<WriteCase> {};

TEST_P(IncomingWrite, isAcknowledgedBeforeItIsHandled)
{
    makeStore();
    peripheral.write(kWriter, GetParam().characteristic, GetParam().value);
    // Exactly one response is expected, with id 1 because this is the first write to the fake.
    EXPECT_EQ(peripheral.responses, (QList<Response>{Response{1, GetParam().result}}));
    EXPECT_EQ(notified(), GetParam().notified);
    // The command is logged as received just for accepted writes, so a refused one leaves no such
    // line.
    EXPECT_EQ(logs.contains(kNet, log::Level::Info, "BLE received command"),
              GetParam().result == BleAttResult::success);
}

// In notUtf8, 0xC3 opens a two-byte sequence but 0x28 cannot continue it. In
// longerThanAnAttribute, 13 bytes of command and newline plus 500 make 513, one over the 512
// limit. A reply word sent as a request is a known word in the wrong place: it is acknowledged and
// then answered with OP_FAILED, while HELLO gets no answer.
INSTANTIATE_TEST_SUITE_P(
    Writes, IncomingWrite,
    testing::Values(
        WriteCase{"healthCheck", gatt::commandUuid, QByteArray("HEALTH_CHECK"), BleAttResult::success, {"OP_SUCCESS"}},
        WriteCase{"notUtf8", gatt::commandUuid, QByteArray("\xc3\x28", 2), BleAttResult::requestNotSupported, {}},
        WriteCase{"longerThanAnAttribute",
                  gatt::commandUuid,
                  "HEALTH_CHECK\n" + QByteArray(500, 'x'),
                  BleAttResult::requestNotSupported,
                  {}},
        WriteCase{"noValue", gatt::commandUuid, std::nullopt, BleAttResult::requestNotSupported, {}},
        WriteCase{"otherCharacteristic",
                  gatt::responseUuid,
                  QByteArray("HEALTH_CHECK"),
                  BleAttResult::requestNotSupported,
                  {}},
        // Text that is no command is acknowledged, then left unanswered.
        WriteCase{"noCommand", gatt::commandUuid, QByteArray("HELLO"), BleAttResult::success, {}},
        WriteCase{"replyAsRequest", gatt::commandUuid, QByteArray("OP_SUCCESS"), BleAttResult::success, {"OP_FAILED"}}),
    pellow::test::CaseName());

TEST_F(BLEStoreTest, repliesToTheWritingCentralOnly)
{
    makeStore();
    writeFrom(kOtherCentral, "HEALTH_CHECK");
    ASSERT_EQ(peripheral.notifications.size(), 1);
    EXPECT_EQ(peripheral.notifications.first(),
              (FakeBlePeripheralManager::Notification{gatt::responseUuid, "OP_SUCCESS", kOtherCentral}));
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "BLE sent response"));
}

// There is one slot for a refused reply, not a queue. OP_SUCCESS for kOtherCentral is refused
// first, then OP_FAILED for kWriter takes its place, so the ready signal sends only the latter.
// The second ready signal finds the slot empty and must not send it again.
TEST_F(BLEStoreTest, holdsTheLatestRefusedReplyAndRetriesItOnce)
{
    makeStore();
    peripheral.transmitQueueFull = true;
    writeFrom(kOtherCentral, "HEALTH_CHECK");
    writeFrom(kWriter, "OP_FAILED");
    EXPECT_EQ(logs.messages(kNet, log::Level::Error).filter("BLE response queued: will retry when ready").size(), 2);

    peripheral.transmitQueueFull = false;
    Q_EMIT peripheral.readyToUpdateSubscribers();
    ASSERT_EQ(peripheral.notifications.size(), 1);
    EXPECT_EQ(peripheral.notifications.first().central, kWriter);
    EXPECT_EQ(notified(), QStringList{"OP_FAILED"});
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "BLE retried queued response (sent: true)"));

    Q_EMIT peripheral.readyToUpdateSubscribers();
    EXPECT_EQ(peripheral.notifications.size(), 1);
}

// A retry uses up the held reply whether or not it is sent. Once the queue has room again, the
// next ready signal therefore has nothing to send.
TEST_F(BLEStoreTest, dropsAReplyRefusedTwice)
{
    makeStore();
    peripheral.transmitQueueFull = true;
    writeFrom(kWriter, "HEALTH_CHECK");
    Q_EMIT peripheral.readyToUpdateSubscribers();
    EXPECT_TRUE(logs.contains(kNet, log::Level::Info, "BLE retried queued response (sent: false)"));
    peripheral.transmitQueueFull = false;
    Q_EMIT peripheral.readyToUpdateSubscribers();
    EXPECT_TRUE(peripheral.notifications.isEmpty());
}

// The write is acknowledged at once, while the reply waits for the release: notified() stays empty
// until the test completes the handler's pending callback with true, which becomes OP_SUCCESS.
TEST_F(BLEStoreTest, answersPleaseReleaseWhenTheReleaseHasEnded)
{
    makeStore();
    savePeer();
    link.advertise();
    writeFrom(kWriter, "PLEASE_RELEASE");
    EXPECT_EQ(peripheral.responses, (QList<Response>{Response{1, BleAttResult::success}}));
    EXPECT_EQ(handler.calls, QStringList{"releaseForPeer"});
    EXPECT_TRUE(notified().isEmpty());
    handler.pendingRelease(true);
    EXPECT_EQ(notified(), QStringList{"OP_SUCCESS"});
}

// The release is still running when the transport changes, so its completion arrives after
// advertising has stopped and the services are removed. The late reply has to be dropped quietly,
// with neither a notification nor the error about a missing characteristic.
TEST_F(BLEStoreTest, aReplyAfterTheTransportStoppedGoesNowhere)
{
    makeStore();
    savePeer();
    link.advertise();
    writeFrom(kWriter, "PLEASE_RELEASE");
    store->setTransportMode(QStringLiteral("bonjour"));
    EXPECT_FALSE(peripheral.isAdvertising);
    EXPECT_EQ(peripheral.removals, 1);
    handler.pendingRelease(true);
    EXPECT_TRUE(peripheral.notifications.isEmpty());
    EXPECT_FALSE(logs.contains(kNet, log::Level::Error, "BLE cannot send response: no characteristic or bad encoding"));
}

TEST_F(BLEStoreTest, logsSubscriptionChanges)
{
    makeStore();
    Q_EMIT peripheral.centralSubscribed(kWriter, gatt::responseUuid);
    Q_EMIT peripheral.centralUnsubscribed(kWriter, gatt::responseUuid);
    // Only the last two messages are compared, since building the store has already logged others.
    EXPECT_EQ(logs.messages(kNet).mid(logs.messages(kNet).size() - 2),
              QStringList({"BLE central subscribed to response characteristic",
                           "BLE central unsubscribed from response characteristic"}));
}

} // namespace
