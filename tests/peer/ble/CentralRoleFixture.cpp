/*
 * Sets up the registry with a local identity and a saved peer, and leaves building the role to the
 * test, so that the manager or registry can be changed first.
 */
#include "CentralRoleFixture.h"

#include "core/Preferences.h"

namespace pellow::test {

CentralRoleTest::CentralRoleTest() : registry(*temp.preferences, clock, names)
{
    temp.preferences->setValue(PreferenceKeys::peerIdentityID, kLocalIdentity);
    registry.setPeer(savedPeerRecord(clock.wallNow()));
}

// The role acts on the manager's state while being constructed; with the default poweredOn it is
// already scanning on return.
BLECentralRole &CentralRoleTest::makeRole()
{
    role = std::make_unique<BLECentralRole>(central, clock, registry);
    return *role;
}

BLECentralRole::Completion CentralRoleTest::collect()
{
    return [this](const std::optional<QString> &reply) { replies.append(reply); };
}

void CentralRoleTest::bringUp()
{
    if (!role)
        makeRole();
    link.bringUp();
    clock.runPending();
}

} // namespace pellow::test
