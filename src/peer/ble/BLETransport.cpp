/*
 * Joins the two BLE roles into one transport that exists between start() and stop(). Incoming
 * commands go from the peripheral role to the shared incoming handler, marked with whether the
 * writer is the saved peer, which is worked out from what the central role has seen advertised.
 * Outgoing requests go through the central role, written at once when it is ready and otherwise
 * queued while it connects. Both directions carry the text form of the message codec.
 */
#include "peer/ble/BLETransport.h"

#include "core/Log.h"
#include "peer/PeerRecords.h"
#include "peer/PeerRegistry.h"
#include "peer/ble/BLECentralRole.h"
#include "peer/ble/BLEPeripheralRole.h"
#include "peer/protocol/MessageCodec.h"

namespace pellow {

namespace {

// Over BLE every failure is a failed outcome without detail.
RequestOutcome outcomeFromBleReply(const std::optional<QString> &reply)
{
    // No reply is treated as an empty message, so it takes the same path as an unknown command.
    // "OP_FAILED\nbusy" gives operationFailed with detail "busy"; "HELLO" gives operationFailed
    // with none.
    const DecodedMessage message = reply ? decodeMessage(*reply) : DecodedMessage();
    if (!message.command)
        return {DeviceCommand::operationFailed, std::nullopt};
    return {*message.command, message.detail};
}

} // namespace

BLETransport::BLETransport(const PeerTransportContext &context, BlePeripheralManager &peripheralManager,
                           BleCentralManager &centralManager, QObject *parent)
    : QObject(parent), clock_(context.clock), registry_(context.registry), incoming_(context.incoming),
      publicKey_(context.publicKey), peripheralManager_(peripheralManager), centralManager_(centralManager)
{
}

BLETransport::~BLETransport()
{
    // After an earlier stop() both pointers are empty and this does nothing.
    stop();
}

void BLETransport::start()
{
    peripheral_ = std::make_unique<BLEPeripheralRole>(peripheralManager_, registry_, publicKey_);
    // The saved-peer check runs for each command, so a peer saved after start() is recognised
    // without restarting. Capturing this is sound because the transport owns the role and destroys
    // it in stop().
    peripheral_->setOnCommand([this](const QString &text, const QString &central, ReplyFunction reply) {
        incoming_(text, {central, isSavedPeerCentral(central)}, std::move(reply));
    });
    central_ = std::make_unique<BLECentralRole>(centralManager_, clock_, registry_);
}

void BLETransport::stop()
{
    if (peripheral_)
        peripheral_->stop();
    peripheral_.reset();
    if (central_)
        central_->stop();
    central_.reset();
}

void BLETransport::send(const NetworkDevice &, DeviceCommand command, const std::optional<QString> &detail,
                        Clock::Seconds timeout, OutcomeCompletion done)
{
    // Kept as a copyable completion, since the branches below either capture a copy in a posted
    // call or move it into the central role.
    BLECentralRole::Completion replied = [done = std::move(done)](const std::optional<QString> &reply) {
        done(outcomeFromBleReply(reply));
    };
    if (!central_) {
        log::error(log::NetworkService, "BLE central not available");
        // Posted to the clock instead of called directly, so the failure does not run the caller's
        // completion from inside send().
        clock_.post([replied] { replied(std::nullopt); });
        return;
    }
    const QString message = encodeMessage(command, detail);
    if (central_->isReady()) {
        central_->writeCommand(message, timeout, std::move(replied));
        return;
    }
    log::error(log::NetworkService, "BLE not ready: cannot send command");
    // The connection is started even though this request may fail, so that a later one can find
    // the central ready.
    central_->connectToRegisteredPeer();
    // A health check is reported as failed without waiting for the connection. Other commands are
    // held in the central role with their time-out.
    if (command == DeviceCommand::healthCheck)
        clock_.post([replied] { replied(std::nullopt); });
    else
        central_->queueCommand(message, timeout, std::move(replied));
}

void BLETransport::peerSaved(const NetworkDevice &)
{
    if (central_)
        central_->connectToRegisteredPeer();
}

bool BLETransport::isSavedPeerCentral(const QString &central) const
{
    // Both records are needed: without a saved peer, without a central role, or when nothing was
    // advertised under this identifier, the writer does not count as the saved peer.
    const std::optional<NetworkDevice> saved = registry_.activePeer();
    const std::optional<NetworkDevice> advertised = central_ ? central_->recordAdvertisedBy(central) : std::nullopt;
    return saved && advertised && isSamePeer(*saved, *advertised);
}

PeerTransportFactory bleTransportFactory(BlePeripheralManager &peripheralManager, BleCentralManager &centralManager)
{
    // The managers are captured by reference, so they must outlive the factory as well as the
    // transports it builds.
    return [&peripheralManager, &centralManager](const PeerTransportContext &context) {
        return std::make_unique<BLETransport>(context, peripheralManager, centralManager);
    };
}

} // namespace pellow
