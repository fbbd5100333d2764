#pragma once

#include "core/Clock.h"
#include "peer/IncomingMessage.h"
#include "peer/NetworkDevice.h"
#include "peer/protocol/DeviceCommand.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

namespace pellow {

class PeerRegistry;

// One way of reaching the peer: the network (DNS-SD and TCP) or Bluetooth LE.
// A transport runs from start() until stop() or its destruction; exactly one
// runs at a time. Everything it reports arrives on the main thread.
class PeerTransport {
public:
    using OutcomeCompletion = std::function<void(const RequestOutcome &outcome)>;
    using IncomingHandler = std::function<void(const QString &text, const IncomingSender &sender, ReplyFunction reply)>;

    virtual ~PeerTransport() = default;

    virtual void start() = 0;
    virtual void stop() = 0;

    // Sends one message to the peer. done runs exactly once, on the main
    // thread, at the latest when the transport's time-outs have passed.
    virtual void send(const NetworkDevice &peer, DeviceCommand command, const std::optional<QString> &detail,
                      Clock::Seconds timeout, OutcomeCompletion done) = 0;

    // The user saved a new peer.
    virtual void peerSaved(const NetworkDevice &) {}
};

// What a transport is built with: the clock, the registry it records peers
// and their reachability in, the store's handler for incoming requests, and
// the store itself as the parent of requests under way, which outlive a
// change of transport and end on their own time-out, and the key to publish.
struct PeerTransportContext {
    Clock &clock;
    PeerRegistry &registry;
    PeerTransport::IncomingHandler incoming;
    QObject &requestOwner;
    // This computer's public key, to publish; empty for none.
    QByteArray publicKey;
};

using PeerTransportFactory = std::function<std::unique_ptr<PeerTransport>(const PeerTransportContext &context)>;

// The transports a store can choose from by the "transportMode" preference.
// An empty factory means the transport is not available in this build.
struct PeerTransports {
    PeerTransportFactory bluetooth;
    PeerTransportFactory network;
};

} // namespace pellow
