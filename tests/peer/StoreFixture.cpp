/*
 * Builds the store under test from the fixture's fakes and gathers the outcomes it reports. The
 * constructor writes the identity and mode into the preferences before any store exists. A test
 * calls makeStore before savePeer or send, because both go through the store pointer.
 */
#include "StoreFixture.h"
#include "peer/tcp/BonjourTransport.h"

namespace pellow::test {

StoreTest::StoreTest()
{
    prefs().setValue(PreferenceKeys::peerIdentityID, kLocalIdentity);
    prefs().setValue(PreferenceKeys::transportMode, QStringLiteral("bonjour"));
}

NetworkDeviceStore &StoreTest::makeStore()
{
    // The first slot, where the Bluetooth fixture puts its factory, stays empty.
    store = std::make_unique<NetworkDeviceStore>(prefs(), clock, names,
                                                 PeerTransports{{}, bonjourTransportFactory(&discovery)});
    store->setRequestHandler(&handler);
    return *store;
}

void StoreTest::savePeer(std::optional<QString> host, std::optional<int> port)
{
    store->setPeer({kPeerId, QStringLiteral("Studio"), std::move(host), port, clock.wallNow(), true, clock.wallNow()});
}

void StoreTest::send(DeviceCommand command, std::optional<QString> detail)
{
    store->sendCommand(command, detail, [this](const RequestOutcome &outcome) { outcomes.append(outcome); });
}

void ListenerTest::SetUp()
{
    makeStore();
    savePeer(kPeerAddress.toString(), 1);
    store->registry().updateReachability(kPeerId, false, true);
}

} // namespace pellow::test
