/*
 * Carries peer requests over TCP and uses service discovery to learn where peers are. Starting
 * opens the listener, publishes its port and then browses; each resolved service becomes a
 * registry record, and its addresses help decide whether an incoming connection comes from the
 * saved peer. An outgoing request that cannot connect may be parked until its service resolves
 * again, then sent once more within the same deadline. Stopping empties that list, so each parked
 * completion is posted once with the original failure.
 */
#include "peer/tcp/BonjourTransport.h"

#include "core/Clock.h"
#include "core/Log.h"
#include "peer/PeerRecords.h"
#include "peer/PeerRegistry.h"
#include "peer/protocol/MessageCodec.h"
#include "peer/protocol/PeerNames.h"
#include "peer/tcp/TcpListener.h"
#include "peer/tcp/TcpRequest.h"
#include "peer/trust/TrustWire.h"
#include "platform/ServiceDiscovery.h"

#include <QPointer>

#include <algorithm>
#include <memory>

namespace pellow {

BonjourTransport::BonjourTransport(const PeerTransportContext &context, ServiceDiscovery *discovery, QObject *parent)
    : QObject(parent), clock_(context.clock), registry_(context.registry), requestOwner_(context.requestOwner),
      publicKey_(context.publicKey), discovery_(discovery)
{
    // The handler is copied into the callback because context is only a reference. Whether the
    // source is the saved peer is judged per message, so a change of active peer counts at once.
    listener_ = new TcpListener(
        clock_,
        [this, handler = context.incoming](const QString &text, const PeerAddress &source, ReplyFunction reply) {
            handler(text, {source.toString(), isSavedPeerAddress(source)}, std::move(reply));
        },
        [this](const PeerAddress &source) { return isSavedPeerAddress(source); }, this);
    if (!discovery_)
        return;
    connect(discovery_, &ServiceDiscovery::published, this,
            [](const QString &name) { log::info(log::NetworkService, "Service published: %s", name); });
    connect(discovery_, &ServiceDiscovery::publishFailed, this,
            [](const QString &error) { log::error(log::NetworkService, "Publish failed: %s", error); });
    connect(discovery_, &ServiceDiscovery::serviceFound, this,
            [](const QString &name) { log::info(log::NetworkService, "Service discovered: %s", name); });
    connect(discovery_, &ServiceDiscovery::serviceResolved, this, &BonjourTransport::serviceResolved);
    connect(discovery_, &ServiceDiscovery::serviceRemoved, this, &BonjourTransport::serviceRemoved);
    connect(discovery_, &ServiceDiscovery::unavailable, this, [](const QString &error) {
        log::error(log::NetworkService, "Service discovery unavailable: %{public}s", error);
    });
}

BonjourTransport::~BonjourTransport()
{
    // The listener is a child object, deleted only after this body, so stop() can still use it.
    stop();
}

void BonjourTransport::stop()
{
    // The list is emptied first and each timer cancelled, so no completion runs twice. Completions
    // are posted, not run in here, and capture only the retry, so they still work once the
    // transport is gone.
    for (const std::shared_ptr<Retry> &retry : std::exchange(retries_, {})) {
        retry->giveUp.cancel();
        clock_.post([retry] { retry->done(retry->failure); });
    }
    listener_->stop();
    // Both flags are set only with a discovery present, hence no null check; clearing them below
    // makes a second stop(), as from the destructor, skip these calls.
    if (published_)
        discovery_->unpublish();
    if (browsing_)
        discovery_->stopBrowsing();
    published_ = false;
    browsing_ = false;
}

void BonjourTransport::send(const NetworkDevice &peer, DeviceCommand command, const std::optional<QString> &detail,
                            Clock::Seconds timeout, OutcomeCompletion done)
{
    // Here done runs before send() returns.
    if (!peer.host || !peer.port) {
        log::error(log::NetworkService, "Peer device has no host/port");
        done({DeviceCommand::operationFailed, std::nullopt});
        return;
    }
    // The time-out becomes one fixed deadline for both attempts: with 10 s given and a fresh
    // resolution after 4 s, the second attempt has 6 s left.
    request(peer, command, detail, clock_.monotonicNow() + timeout, true, std::move(done));
}

void BonjourTransport::request(const NetworkDevice &peer, DeviceCommand command, const std::optional<QString> &detail,
                               Clock::Seconds deadline, bool mayRetry, OutcomeCompletion done)
{
    // The request belongs to requestOwner_ and may finish after this transport is destroyed; the
    // outcome is then passed on without a retry.
    QPointer<BonjourTransport> self(this);
    auto finished = [self, peer, command, detail, deadline, mayRetry,
                     done = std::move(done)](const RequestOutcome &outcome) mutable {
        // A peer that restarted listens on a new port: look again, within the time-out.
        if (self && mayRetry && outcome.detail == FailureDetail::connectionFailed && self->browsing_ &&
            self->clock_.monotonicNow() < deadline) {
            auto retry = std::make_shared<Retry>(
                Retry{serviceName(peer.id), peer, command, detail, deadline, std::move(done), outcome, {}});
            if (self->retryAfterResolution(retry))
                return;
            // The completion was moved into the retry, so it has to be taken back before it can be
            // called.
            done = std::move(retry->done);
        }
        done(outcome);
    };
    new TcpRequest(clock_, *peer.host, quint16(*peer.port), command, detail, deadline - clock_.monotonicNow(),
                   std::move(finished), &requestOwner_);
}

bool BonjourTransport::retryAfterResolution(std::shared_ptr<Retry> retry)
{
    if (!discovery_->resolveAgain(retry->service))
        return false;
    log::info(log::NetworkService, "Connection refused: resolving %{public}s afresh", retry->service);
    // The retry owns the timer, so a strong pointer in the timer's callback would keep both alive
    // in a cycle.
    std::weak_ptr<Retry> weak = retry;
    retry->giveUp = clock_.schedule(retry->deadline - clock_.monotonicNow(), [this, weak] {
        const std::shared_ptr<Retry> due = weak.lock();
        // Removal from the list decides who finishes the request: if it is no longer there,
        // another path has taken it.
        if (!due || !retries_.removeOne(due))
            return;
        due->done(due->failure);
    });
    retries_.append(retry);
    return true;
}

void BonjourTransport::retryResolved(const NetworkDevice &device, const QString &service)
{
    for (const std::shared_ptr<Retry> &candidate : std::as_const(retries_)) {
        if (candidate->service != service || !isSamePeer(candidate->peer, device))
            continue;
        // Owned here, as the list's entry, its only owner, goes next.
        const std::shared_ptr<Retry> retry = candidate;
        // Changing the list inside the loop works only because the function returns without
        // advancing the iteration.
        retries_.removeOne(retry);
        retry->giveUp.cancel();
        // Where the fresh record says: a keyed peer's reply is checked by its key.
        NetworkDevice fresh = retry->peer;
        fresh.host = device.host;
        fresh.port = device.port;
        // Passing false for mayRetry limits a request to two attempts.
        request(fresh, retry->command, retry->detail, retry->deadline, false, std::move(retry->done));
        return;
    }
}

void BonjourTransport::start()
{
    // Without a port nothing is published, but browsing still starts, so peers can be found and
    // sent to.
    if (const std::optional<quint16> port = listener_->start())
        publish(*port);
    startBrowsing();
}

void BonjourTransport::publish(quint16 port)
{
    if (!discovery_)
        return;
    const QString identity = registry_.localIdentity();
    QMap<QString, QByteArray> txt{{QStringLiteral("id"), identity.toUtf8()},
                                  {QStringLiteral("name"), registry_.localDisplayName().toUtf8()}};
    if (!publicKey_.isEmpty())
        txt.insert(TrustWire::publicKeyTxtKey, encodePublicKey(publicKey_).toUtf8());
    discovery_->publish(serviceName(identity), port, txt);
    // Set on asking, not on confirmation, so stop() withdraws the service even after a reported
    // failure.
    published_ = true;
}

void BonjourTransport::startBrowsing()
{
    if (!discovery_)
        return;
    discovery_->startBrowsing();
    browsing_ = true;
}

void BonjourTransport::serviceResolved(const ResolvedService &service)
{
    if (service.port == 0)
        return;
    const auto usable = std::find_if(service.hosts.begin(), service.hosts.end(),
                                     [](const QString &host) { return !PeerAddress::fromString(host).isNull(); });
    if (usable == service.hosts.end())
        return;
    const NetworkDevice device = deviceFromBonjour(service.name, service.txt, *usable, service.port, clock_.wallNow());
    // A keyed peer's addresses come from its signed answers only.
    if (!registry_.isForeignRecordOfKeyedPeer(device))
        resolved_.add(service.name, device.id, service.hosts);
    registry_.recordDiscoveredDevice(device);
    log::info(log::NetworkService, "Bonjour peer resolved");
    retryResolved(device, service.name);
}

void BonjourTransport::serviceRemoved(const QString &name)
{
    log::info(log::NetworkService, "Service removed: %s", name);
    // A service with no stored resolution has no record id, so its name is used instead.
    registry_.updateReachability(resolved_.remove(name).value_or(name), false, true);
}

bool BonjourTransport::isSavedPeerAddress(const PeerAddress &address) const
{
    const std::optional<NetworkDevice> peer = registry_.activePeer();
    if (!peer)
        return false;
    if (peer->host && PeerAddress::fromString(*peer->host).isSameHost(address))
        return true;
    return resolved_.isAddressOf(peer->id, address);
}

PeerTransportFactory bonjourTransportFactory(ServiceDiscovery *discovery)
{
    // Only the pointer is captured, so a non-null discovery must outlive the factory's use and
    // every transport built by it.
    return [discovery](const PeerTransportContext &context) {
        return std::make_unique<BonjourTransport>(context, discovery);
    };
}

} // namespace pellow
