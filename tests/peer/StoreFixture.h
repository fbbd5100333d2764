#pragma once

#include "PeerPrinters.h"
#include "PeerTestSupport.h"
#include "peer/NetworkDeviceJson.h"
#include "peer/NetworkDeviceStore.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace pellow::test {

// A NetworkDeviceStore on a virtual clock with a fake discovery and a
// recording device manager, in the Bonjour transport unless told otherwise.
class StoreTest : public testing::Test {
protected:
    static inline const QString kLocalIdentity = QStringLiteral("AAAAAA11222233334444555566667777");
    static inline const QString kPeerId = QStringLiteral("3F9A0C11222233334444555566667777");

    StoreTest();

    Preferences &prefs() { return *temp.preferences; }
    NetworkDeviceStore &makeStore();
    // Saves a reachable peer at that address.
    void savePeer(std::optional<QString> host, std::optional<int> port);
    void savePeer(const ScriptedPeer &peer) { savePeer(peer.host(), peer.port()); }
    NetworkDevice savedPeer() const { return store->activePeer().value(); }
    // The saved list as it should be stored.
    QByteArray savedBytes() const { return encodeNetworkDevices(store->networkDevices()); }
    // The listener's port as published.
    quint16 listenerPort() const { return discovery.publications.last().port; }

    // Sends and collects every outcome the completion receives.
    void send(DeviceCommand command, std::optional<QString> detail = std::nullopt);
    bool waitForOutcome()
    {
        return pumpUntil(clock, [this] { return !outcomes.isEmpty(); });
    }

    VirtualClock clock;
    TempPreferences temp;
    FakeComputerName names;
    FakeServiceDiscovery discovery;
    RecordingRequestHandler handler;
    LogCapture logs;
    std::unique_ptr<NetworkDeviceStore> store;
    QList<RequestOutcome> outcomes;
};

inline const QHostAddress kPeerAddress{QStringLiteral("127.0.0.2")};
inline const QHostAddress kStrangerAddress{QStringLiteral("127.0.0.1")};

inline QByteArray framed(const char *text)
{
    return QByteArray(text) + '\0';
}

// The listener side, reached by raw clients from chosen source addresses;
// the saved peer is at kPeerAddress.
class ListenerTest : public StoreTest {
protected:
    void SetUp() override;
    std::unique_ptr<RawClient> client(const QHostAddress &from, const QByteArray &bytes)
    {
        return std::make_unique<RawClient>(from, listenerPort(), bytes);
    }
    bool waitClosed(RawClient &c)
    {
        return pumpUntil(clock, [&c] { return c.closed; });
    }
};

} // namespace pellow::test
