#include "NetworkDeviceStore.h"

#include "peer/protocol/MessageCodec.h"
#include "core/Preferences.h"
#include "core/Log.h"

#include <QPointer>

namespace pellow {

namespace {

const QString kBluetoothMode = QStringLiteral("bluetooth");

bool needsSavedPeer(DeviceCommand command)
{
    return command == DeviceCommand::released || command == DeviceCommand::connected
           || command == DeviceCommand::pleaseRelease;
}

} // namespace

NetworkDeviceStore::NetworkDeviceStore(Preferences &preferences, Clock &clock, const ComputerName &computerName,
                                       PeerTransports transports, QObject *parent)
    : QObject(parent), preferences_(preferences), clock_(clock), registry_(preferences, clock, computerName),
      transports_(std::move(transports))
{
    connect(&registry_, &PeerRegistry::networkDevicesChanged, this, &NetworkDeviceStore::networkDevicesChanged);
    connect(&registry_, &PeerRegistry::discoveredNetworkDevicesChanged, this,
            &NetworkDeviceStore::discoveredNetworkDevicesChanged);
    registry_.loadNetworkDevices();
    startTransport();
    startHealthChecks();
}

NetworkDeviceStore::~NetworkDeviceStore()
{
    firstHealthCheck_.cancel();
    peerHealthTimer_.cancel();
    stopTransports();
}

QString NetworkDeviceStore::transportMode() const
{
    return preferences_.stringValue(PreferenceKeys::transportMode).value_or(kBluetoothMode);
}

bool NetworkDeviceStore::isBluetoothMode() const
{
    return transportMode() == kBluetoothMode;
}

void NetworkDeviceStore::startTransport()
{
    runningBluetooth_ = isBluetoothMode();
    log::info(log::NetworkService, runningBluetooth_ ? "Starting BLE transport" : "Starting Bonjour transport");
    transport_ = makeTransport(runningBluetooth_);
    if (transport_)
        transport_->start();
}

std::unique_ptr<PeerTransport> NetworkDeviceStore::makeTransport(bool bluetooth)
{
    const PeerTransportFactory &factory = bluetooth ? transports_.bluetooth : transports_.network;
    if (!factory)
        return nullptr;
    return factory({clock_, registry_,
                    [this](const QString &text, const IncomingSender &sender, ReplyFunction reply) {
                        handleIncomingMessage(text, sender, std::move(reply));
                    },
                    *this});
}

void NetworkDeviceStore::stopTransports()
{
    if (transport_)
        transport_->stop();
    transport_.reset();
}

void NetworkDeviceStore::setTransportMode(const QString &mode)
{
    stopTransports();
    preferences_.setValue(PreferenceKeys::transportMode, mode);
    registry_.resetForNewTransport();
    startTransport();
}

void NetworkDeviceStore::sendCommand(DeviceCommand command, std::function<void(bool success)> completion)
{
    OutcomeCompletion outcomeCompletion;
    if (completion)
        outcomeCompletion = [completion = std::move(completion)](const RequestOutcome &outcome) {
            completion(outcome.reply == DeviceCommand::operationSuccess);
        };
    sendCommand(command, std::nullopt, std::move(outcomeCompletion));
}

void NetworkDeviceStore::sendCommand(DeviceCommand command, const std::optional<QString> &detail,
                                     OutcomeCompletion completion)
{
    const RequestOutcome refused{DeviceCommand::operationFailed, std::nullopt};
    const std::optional<NetworkDevice> peer = activePeer();
    if (!peer) {
        log::error(log::NetworkService, "No peer device found");
        if (completion)
            completion(refused);
        return;
    }
    if (outboundCommandInFlight_) {
        log::error(log::NetworkService, "Peer command already in flight; dropping %{public}s", commandText(command));
        if (completion)
            completion(refused);
        return;
    }
    outboundCommandInFlight_ = true;
    QPointer<NetworkDeviceStore> self(this);
    OutcomeCompletion wrapped = [self, peerId = peer->id, command,
                                 completion = std::move(completion)](const RequestOutcome &outcome) {
        if (!self)
            return;
        self->outboundCommandInFlight_ = false;
        if (outcome.reply == DeviceCommand::operationSuccess)
            self->registry_.updateReachability(peerId, true, true);
        else if (command != DeviceCommand::healthCheck)
            self->registry_.updateReachability(peerId, false, true);
        if (completion)
            completion(outcome);
    };
    // The mode is read anew for each request, even when the preference
    // changed without setTransportMode: a request follows it.
    const bool bluetooth = isBluetoothMode();
    if (bluetooth != runningBluetooth_ || !transport_) {
        // Sending over the network needs no listener: a transport that is never started will do.
        const std::unique_ptr<PeerTransport> sender = bluetooth ? nullptr : makeTransport(false);
        if (sender) {
            sender->send(*peer, command, detail, commandTimeout, std::move(wrapped));
            return;
        }
        if (bluetooth)
            log::error(log::NetworkService, "BLE central not available");
        wrapped({DeviceCommand::operationFailed, std::nullopt});
        return;
    }
    transport_->send(*peer, command, detail, commandTimeout, std::move(wrapped));
}

void NetworkDeviceStore::setPeer(const NetworkDevice &device)
{
    registry_.setPeer(device);
    if (transport_)
        transport_->peerSaved(device);
}

void NetworkDeviceStore::startHealthChecks()
{
    firstHealthCheck_ = clock_.schedule(firstHealthCheckDelay, [this] { healthTick(); });
    peerHealthTimer_ = clock_.scheduleRepeating(peerHealthInterval, [this] { healthTick(); });
}

void NetworkDeviceStore::healthTick()
{
    if (!activePeer() || peerHealthCheckInFlight_ || outboundCommandInFlight_)
        return;
    peerHealthCheckInFlight_ = true;
    QPointer<NetworkDeviceStore> self(this);
    sendCommand(DeviceCommand::healthCheck, std::nullopt, [self](const RequestOutcome &) {
        if (self)
            self->peerHealthCheckInFlight_ = false;
    });
}

void NetworkDeviceStore::handleIncomingMessage(const QString &text, const IncomingSender &sender, ReplyFunction reply)
{
    const DecodedMessage message = decodeMessage(text);
    if (!message.command) {
        log::error(log::NetworkService, "Unknown command received");
        return;
    }
    if (needsSavedPeer(*message.command) && !sender.isSavedPeer) {
        log::error(log::NetworkService, "Refusing %{public}s from %{public}s: not the saved peer",
                   message.firstPiece, sender.address);
        reply(commandText(DeviceCommand::operationFailed));
        return;
    }
    if (const std::optional<NetworkDevice> peer = activePeer(); peer && sender.isSavedPeer)
        registry_.updateReachability(peer->id, true, true);
    handleCommand(*message.command, std::move(reply));
}

void NetworkDeviceStore::handleCommand(DeviceCommand command, ReplyFunction reply)
{
    const QString success = commandText(DeviceCommand::operationSuccess);
    switch (command) {
    case DeviceCommand::healthCheck:
        reply(success);
        return;
    case DeviceCommand::released:
        log::info(log::NetworkService, "Received RELEASED: peer released trackpad");
        reply(success);
        if (requestHandler_)
            requestHandler_->handlePeerReleased();
        return;
    case DeviceCommand::connected:
        log::info(log::NetworkService, "Received CONNECTED: peer grabbed trackpad");
        reply(success);
        if (requestHandler_)
            requestHandler_->handlePeerConnected();
        return;
    case DeviceCommand::pleaseRelease: {
        log::info(log::NetworkService, "Received PLEASE_RELEASE: peer wants us to release");
        if (!requestHandler_) {
            replyToPleaseRelease(false, reply);
            return;
        }
        QPointer<NetworkDeviceStore> self(this);
        requestHandler_->releaseForPeer([self, reply = std::move(reply)](bool released) {
            if (self)
                self->replyToPleaseRelease(released, reply);
        });
        return;
    }
    case DeviceCommand::operationSuccess:
    case DeviceCommand::operationFailed:
        log::error(log::NetworkService, "Unhandled command: %s", commandText(command));
        reply(commandText(DeviceCommand::operationFailed));
        return;
    }
}

void NetworkDeviceStore::replyToPleaseRelease(bool success, const ReplyFunction &reply)
{
    if (success) {
        log::info(log::NetworkService, "PLEASE_RELEASE: released successfully");
        reply(commandText(DeviceCommand::operationSuccess));
    } else {
        log::error(log::NetworkService, "PLEASE_RELEASE: release may have failed");
        reply(commandText(DeviceCommand::operationFailed));
    }
}

} // namespace pellow
