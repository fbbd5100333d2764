/*
 * Joins the saved peer, the running transport and the key checks: it sends commands to the peer
 * and answers those that come in. Outgoing ones pass through sendCommand(), where withTrust() adds
 * a signature or a challenge and checks the reply; incoming ones pass admits() and then
 * handleCommand(). The registry keeps the peer records, and flags for requests under way keep a
 * second command or probe from starting. Replies that may come after the store is gone find it
 * through a QPointer.
 */
#include "peer/NetworkDeviceStore.h"

#include "core/Log.h"
#include "core/Preferences.h"
#include "peer/protocol/MessageCodec.h"
#include "peer/trust/IdentityKeyFile.h"

#include <QPointer>

namespace pellow {

namespace {

// The mode when none is stored; any other value than this means the network.
const QString kBluetoothMode = QStringLiteral("bluetooth");

bool needsSavedPeer(DeviceCommand command)
{
    // Asked on both sides: withTrust() signs these commands, admits() takes them only from the
    // saved peer.
    return command == DeviceCommand::released || command == DeviceCommand::connected ||
           command == DeviceCommand::pleaseRelease;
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
    connect(&registry_, &PeerRegistry::keyedPeerSeenElsewhere, this, &NetworkDeviceStore::probeKeyedPeer);
    // The order matters: loadIdentityKey() looks for the saved peer in the registry, and
    // makeTransport() passes publicKey() on, so the key comes before the transport.
    registry_.loadNetworkDevices();
    loadIdentityKey();
    startTransport();
    startHealthChecks();
}

void NetworkDeviceStore::loadIdentityKey()
{
    std::optional<LoadedIdentityKey> loaded = loadOrCreateIdentityKey(identityKeyPath(preferences_.filePath()));
    // trust_ then stays empty, and requests go out with neither signature nor challenge.
    if (!loaded)
        return;
    trust_.emplace(loaded->key, registry_.localIdentity(), clock_, preferences_);
    if (const std::optional<NetworkDevice> peer = activePeer(); loaded->isNew && peer && peer->isKeyed())
        log::error(log::NetworkService, "This computer has a new key: remove and add it again on %{public}s",
                   peer->name);
}

std::optional<QString> NetworkDeviceStore::comparisonCode() const
{
    const std::optional<NetworkDevice> peer = activePeer();
    // The code needs both keys: this computer's and the one pinned for the peer.
    if (!trust_ || !peer || !peer->isKeyed())
        return std::nullopt;
    return trust_->comparisonCode(*peer->publicKey);
}

NetworkDeviceStore::~NetworkDeviceStore()
{
    // The timer tasks and the transport's handler hold a bare this, so they end before the members
    // go.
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
    // Remembered because the preference can change on its own; sendCommand() compares the two.
    runningBluetooth_ = isBluetoothMode();
    log::info(log::NetworkService, runningBluetooth_ ? "Starting BLE transport" : "Starting Bonjour transport");
    transport_ = makeTransport(runningBluetooth_);
    if (transport_)
        transport_->start();
}

std::unique_ptr<PeerTransport> NetworkDeviceStore::makeTransport(bool bluetooth)
{
    const PeerTransportFactory &factory = bluetooth ? transports_.bluetooth : transports_.network;
    // A mode may have no factory: transport_ then stays null and commands in that mode fail at
    // once.
    if (!factory)
        return nullptr;
    return factory({clock_, registry_,
                    [this](const QString &text, const IncomingSender &sender, ReplyFunction reply) {
                        handleIncomingMessage(text, sender, std::move(reply));
                    },
                    *this, publicKey()});
}

void NetworkDeviceStore::stopTransports()
{
    if (transport_)
        transport_->stop();
    transport_.reset();
}

void NetworkDeviceStore::setTransportMode(const QString &mode)
{
    // The old transport ends first, so the registry is reset while none runs; the preference is
    // written before startTransport() reads it.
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

void NetworkDeviceStore::sendCommand(DeviceCommand command, const std::optional<QString> &requestDetail,
                                     OutcomeCompletion completion)
{
    std::optional<QString> detail = requestDetail;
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
        // With the store gone, the caller's completion is not run either.
        if (!self)
            return;
        // Cleared before completion runs, so the completion may send the next command.
        self->outboundCommandInFlight_ = false;
        // A failed health check leaves reachability as it was; any other failed command counts
        // against the peer.
        if (outcome.reply == DeviceCommand::operationSuccess)
            self->registry_.updateReachability(peerId, true, true);
        else if (command != DeviceCommand::healthCheck)
            self->registry_.updateReachability(peerId, false, true);
        if (completion)
            completion(outcome);
    };
    // The reply is checked before it counts for reachability.
    wrapped = withTrust(*peer, command, detail, std::move(wrapped));
    // The mode is read anew for each request, even when the preference
    // changed without setTransportMode: a request follows it.
    const bool bluetooth = isBluetoothMode();
    // Example: the preference says network while Bluetooth runs. A network transport is made for
    // this one request and goes at the end of the block, so its send() must not need it
    // afterwards. The reverse case has no such way and fails.
    if (bluetooth != runningBluetooth_ || !transport_) {
        // Sending over the network needs no listener: a transport that is never started will do.
        const std::unique_ptr<PeerTransport> sender = bluetooth ? nullptr : makeTransport(false);
        if (sender) {
            sender->send(*peer, command, detail, commandTimeout, std::move(wrapped));
            return;
        }
        if (bluetooth)
            log::error(log::NetworkService, "BLE central not available");
        // Through wrapped, not left out: that clears outboundCommandInFlight_, without which no
        // further command would go out.
        wrapped({DeviceCommand::operationFailed, std::nullopt});
        return;
    }
    transport_->send(*peer, command, detail, commandTimeout, std::move(wrapped));
}

NetworkDeviceStore::OutcomeCompletion NetworkDeviceStore::withTrust(const NetworkDevice &peer, DeviceCommand command,
                                                                    std::optional<QString> &detail,
                                                                    OutcomeCompletion completion)
{
    // A detail given by the caller is sent as it is; otherwise detail is filled in here for the
    // send that follows.
    if (!trust_ || detail)
        return completion;
    QPointer<NetworkDeviceStore> self(this);
    if (command == DeviceCommand::healthCheck) {
        const KeyChallenge challenge = trust_->newChallenge();
        detail = encodeKeyChallenge(challenge);
        return [self, peer, challenge, completion = std::move(completion)](const RequestOutcome &outcome) {
            RequestOutcome checked = outcome;
            // peer is the copy from the time of sending. If the store is gone the check is
            // skipped, and the completion from sendCommand() then does nothing.
            if (self && outcome.reply == DeviceCommand::operationSuccess) {
                const std::optional<QByteArray> key = self->trust_->provedKey(peer.id, challenge, outcome.detail);
                // No proof gives an empty key, which also differs from the pinned one; the success
                // then turns into a failure.
                if (peer.isKeyed() && key != peer.publicKey) {
                    log::error(log::NetworkService, "Health check answered without the pinned key");
                    checked = {DeviceCommand::operationFailed, std::nullopt};
                } else if (!peer.isKeyed() && key) {
                    // A plain peer that proves a key has it pinned; from then on its health checks
                    // need that key.
                    self->registry_.pinKey(peer.id, *key);
                }
            }
            if (completion)
                completion(checked);
        };
    }
    if (!needsSavedPeer(command))
        return completion;
    const PeerTrust::SignedRequest request = trust_->signRequest(command, peer.id);
    detail = request.detail;
    // Replies to the other signed commands, and those of a plain peer, are taken as they come.
    if (command != DeviceCommand::pleaseRelease || !peer.isKeyed())
        return completion;
    // Only a signed success tells that the peer itself released.
    return [self, peer, counter = request.counter, completion = std::move(completion)](const RequestOutcome &outcome) {
        RequestOutcome checked = outcome;
        if (self && outcome.reply == DeviceCommand::operationSuccess)
            if (const std::optional<QString> problem =
                    self->trust_->checkReply(peer, outcome.reply, outcome.detail, counter)) {
                log::error(log::NetworkService, "Refusing the answer to PLEASE_RELEASE: %{public}s", *problem);
                // The detail sets this apart from a failure without one, such as a refused
                // command.
                checked = {DeviceCommand::operationFailed, QStringLiteral("unverified")};
            }
        if (completion)
            completion(checked);
    };
}

void NetworkDeviceStore::probeKeyedPeer(const NetworkDevice &record)
{
    // One probe at a time; a record seen meanwhile is passed over.
    if (!trust_ || !transport_ || probing_)
        return;
    probing_ = true;
    const KeyChallenge challenge = trust_->newChallenge();
    QPointer<NetworkDeviceStore> self(this);
    // Sent past sendCommand(), which would ask the saved peer at its stored address: here the
    // newly seen record is asked. It needs a host and a port, which are read below.
    transport_->send(record, DeviceCommand::healthCheck, encodeKeyChallenge(challenge), commandTimeout,
                     [self, record, challenge](const RequestOutcome &outcome) {
                         if (!self)
                             return;
                         self->probing_ = false;
                         // Read again, since the saved peer may have changed while the probe was
                         // out.
                         const std::optional<NetworkDevice> peer = self->activePeer();
                         if (!peer || !peer->isKeyed() || outcome.reply != DeviceCommand::operationSuccess)
                             return;
                         // Only proof of the pinned key moves the address; an answer without it
                         // changes nothing.
                         if (self->trust_->provedKey(peer->id, challenge, outcome.detail) == peer->publicKey)
                             self->registry_.moveKeyedPeer(peer->id, *record.host, *record.port);
                     });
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
    // A busy tick is skipped and the next one tries again; sendCommand() would only log and
    // refuse.
    if (!activePeer() || peerHealthCheckInFlight_ || outboundCommandInFlight_)
        return;
    // Set before the send: the completion may run inside sendCommand(), and a flag set after it
    // would stay and stop further checks.
    peerHealthCheckInFlight_ = true;
    QPointer<NetworkDeviceStore> self(this);
    sendCommand(DeviceCommand::healthCheck, std::nullopt, [self](const RequestOutcome &) {
        if (self)
            self->peerHealthCheckInFlight_ = false;
    });
}

bool NetworkDeviceStore::admits(const DecodedMessage &message, const IncomingSender &sender,
                                std::optional<quint64> &signedCounter)
{
    const std::optional<NetworkDevice> peer = activePeer();
    // Anyone may ask for a health check. message.command must be set here, which
    // handleIncomingMessage() has checked.
    if (!needsSavedPeer(*message.command))
        return true;
    if (trust_ && peer && peer->isKeyed()) {
        // A keyed peer is known by its key, from whatever address.
        const std::variant<quint64, QString> checked = trust_->checkRequest(*peer, *message.command, message.detail);
        if (const QString *reason = std::get_if<QString>(&checked)) {
            log::error(log::NetworkService, "Refusing %{public}s from %{public}s: %{public}s", message.firstPiece,
                       sender.address, *reason);
            return false;
        }
        signedCounter = std::get<quint64>(checked);
        // Kept in the registry as soon as the request is accepted, before the command runs.
        registry_.acceptCounter(peer->id, *signedCounter);
        return true;
    }
    if (!sender.isSavedPeer) {
        log::error(log::NetworkService, "Refusing %{public}s from %{public}s: not the saved peer", message.firstPiece,
                   sender.address);
        return false;
    }
    return true;
}

void NetworkDeviceStore::handleIncomingMessage(const QString &text, const IncomingSender &sender, ReplyFunction reply)
{
    const DecodedMessage message = decodeMessage(text);
    // No reply goes out: without a command there is nothing to answer.
    if (!message.command) {
        log::error(log::NetworkService, "Unknown command received");
        return;
    }
    std::optional<quint64> signedCounter;
    if (!admits(message, sender, signedCounter)) {
        reply(commandText(DeviceCommand::operationFailed));
        return;
    }
    const std::optional<NetworkDevice> peer = activePeer();
    // Health checks are let in from anyone, so only a sender known by address or by signature
    // counts for reachability.
    if (peer && (sender.isSavedPeer || signedCounter))
        registry_.updateReachability(peer->id, true, true);
    // With a readable challenge the answer carries the proof; otherwise the plain success from
    // handleCommand() follows.
    if (*message.command == DeviceCommand::healthCheck && trust_ && message.detail)
        if (const std::optional<KeyChallenge> challenge = decodeKeyChallenge(*message.detail)) {
            reply(encodeMessage(DeviceCommand::operationSuccess, trust_->answerChallenge(*challenge)));
            return;
        }
    if (signedCounter && *message.command == DeviceCommand::pleaseRelease) {
        // The answer is signed too, so the taker knows it was us that released.
        reply = [self = QPointer<NetworkDeviceStore>(this), peerId = peer->id, counter = *signedCounter,
                 reply = std::move(reply)](const QString &text) {
            // Whether the release worked is known only now, so the reply text is decoded and
            // signed with the counter of its request. A text that holds no command passes
            // unchanged.
            const DecodedMessage answer = decodeMessage(text);
            reply(self && answer.command
                      ? encodeMessage(*answer.command, self->trust_->signReply(*answer.command, peerId, counter))
                      : text);
        };
    }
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
        // Answered before the handler runs, so the peer does not wait for what it does.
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
        // Here the reply waits for the outcome of the release. With the store gone by then, none
        // is sent.
        requestHandler_->releaseForPeer([self, reply = std::move(reply)](bool released) {
            if (self)
                self->replyToPleaseRelease(released, reply);
        });
        return;
    }
    // These are replies, not requests; arriving as requests they are answered with a failure.
    case DeviceCommand::operationSuccess:
    case DeviceCommand::operationFailed:
        log::error(log::NetworkService, "Unhandled command: %s", commandText(command));
        reply(commandText(DeviceCommand::operationFailed));
        return;
    }
}

void NetworkDeviceStore::replyToPleaseRelease(bool success, const ReplyFunction &reply)
{
    // Plain text here; for a signed request the reply function adds the signature.
    if (success) {
        log::info(log::NetworkService, "PLEASE_RELEASE: released successfully");
        reply(commandText(DeviceCommand::operationSuccess));
    } else {
        log::error(log::NetworkService, "PLEASE_RELEASE: release may have failed");
        reply(commandText(DeviceCommand::operationFailed));
    }
}

} // namespace pellow
