#pragma once

#include "BLELink.h"
#include "FakeBleCentralManager.h"
#include "core/VirtualClock.h"
#include "peer/PeerPrinters.h"
#include "peer/PeerRegistry.h"
#include "peer/PeerTestSupport.h"
#include "peer/ble/BLECentralRole.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>

namespace pellow::test {

// A central role over a fake manager and a registry holding the saved peer,
// on a virtual clock.
// Members are public: table rows arrange the fixture through them.
class CentralRoleTest : public testing::Test {
public:
    static inline const QString kNet = QStringLiteral("NetworkService");

    CentralRoleTest();

    BLECentralRole &makeRole();
    // A completion that collects what it receives.
    BLECentralRole::Completion collect();
    // The link brought to Ready, with the posted registry changes done.
    void bringUp();
    bool peerIsActive() const { return registry.activePeer().value().isActive; }
    QStringList netLines() const { return logs.messages(kNet); }

    VirtualClock clock;
    TempPreferences temp;
    FakeComputerName names;
    PeerRegistry registry;
    FakeBleCentralManager central;
    BLELink link{central};
    LogCapture logs;
    std::unique_ptr<BLECentralRole> role;
    QList<std::optional<QString>> replies;
};

} // namespace pellow::test
