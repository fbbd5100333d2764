/*
 * Checks how BrowsedServices folds the instances of one service name, one per interface and
 * protocol, into single found, resolved and removed reports. The fixture is itself the Resolvers
 * that the object drives: starting or stopping a resolver just edits the set of running ones, and
 * the tests play the network by calling answered() and failed() by hand. Time moves when a test
 * advances the virtual clock, so the time limit is exact and nothing really waits. Reports are
 * appended to lists in the order they come, which lets a test count them as well as compare them.
 */
#include "platform/linux/avahi/BrowsedServices.h"

#include "core/VirtualClock.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <set>

namespace pellow {
namespace {

using Instance = BrowsedServices::Instance;
using Answer = BrowsedServices::Answer;

const QString kName = QStringLiteral("Pellow-ABC123");
// Interface 2, IPv4 and IPv6 (avahi's protocol numbers).
constexpr Instance kV4{2, 0};
constexpr Instance kV6{2, 1};

const QMap<QString, QByteArray> kTxt{{QStringLiteral("id"), "ABC123"}, {QStringLiteral("name"), "Desk"}};

Answer v4Answer()
{
    return {QStringLiteral("169.254.10.1"), true, 4321, kTxt};
}

// A link-local IPv6 address is meaningful only together with its interface, so the "%eth0" scope
// is part of the host text and is expected back unchanged.
Answer v6Answer()
{
    return {QStringLiteral("fe80::1%eth0"), false, 4321, kTxt};
}

class BrowsedServicesTest : public testing::Test, public BrowsedServices::Resolvers {
protected:
    // A set holds a pair once, so its size counts distinct resolvers still running; starting one
    // twice would not show. Stopping one that is not there does nothing.
    void startResolver(const QString &name, Instance instance) override { running.insert({name, instance}); }
    void stopResolver(const QString &name, Instance instance) override { running.erase({name, instance}); }

    VirtualClock clock;
    test::LogCapture logs;
    std::set<std::pair<QString, Instance>> running;
    QStringList found;
    QList<ResolvedService> resolved;
    QStringList removed;
    // Keep this member last: it is built from the clock and its callbacks append to the lists
    // above, so those must be constructed before it and destroyed after it.
    BrowsedServices services{clock,
                             *this,
                             {[this](const QString &name) { found.append(name); },
                              [this](const ResolvedService &service) { resolved.append(service); },
                              [this](const QString &name) { removed.append(name); }}};
};

TEST_F(BrowsedServicesTest, OneResolutionReportsEveryInstanceIPv4First)
{
    // IPv6 is added and answered first, so the IPv4-first order of the hosts below cannot come
    // from the order of arrival.
    services.instanceAdded(kName, kV6);
    services.instanceAdded(kName, kV4);
    EXPECT_EQ(found, QStringList{kName});
    EXPECT_EQ(running.size(), 2u);

    services.answered(kName, kV6, v6Answer());
    // One of two resolvers has answered, and the report is held back for the other.
    EXPECT_TRUE(resolved.isEmpty());
    services.answered(kName, kV4, v4Answer());

    ASSERT_EQ(resolved.size(), 1);
    EXPECT_EQ(resolved[0].name, kName);
    EXPECT_EQ(resolved[0].hosts, (QStringList{QStringLiteral("169.254.10.1"), QStringLiteral("fe80::1%eth0")}));
    EXPECT_EQ(resolved[0].port, 4321);
    EXPECT_EQ(resolved[0].txt, kTxt);
    EXPECT_TRUE(running.empty());
}

TEST_F(BrowsedServicesTest, TimeOutReportsWhatHasComeInAndStopsTheRest)
{
    services.instanceAdded(kName, kV4);
    services.instanceAdded(kName, kV6);
    services.answered(kName, kV6, v6Answer());

    // Stopping 0.1 s short and then going the last 0.1 s pins the limit from both sides: no report
    // before it, one at it.
    clock.advance(BrowsedServices::kResolveTimeout - Clock::Seconds(0.1));
    EXPECT_TRUE(resolved.isEmpty());
    clock.advance(Clock::Seconds(0.1));

    ASSERT_EQ(resolved.size(), 1);
    EXPECT_EQ(resolved[0].hosts, QStringList{QStringLiteral("fe80::1%eth0")});
    EXPECT_TRUE(running.empty());
    // A late answer of the stopped resolution changes nothing.
    services.answered(kName, kV4, v4Answer());
    EXPECT_EQ(resolved.size(), 1);
}

TEST_F(BrowsedServicesTest, NoAddressIsLoggedAndNotReported)
{
    struct Case {
        const char *what;
        bool failEach;
        const char *logged;
    };
    // In the first row the second failure ends the resolution without the clock moving, and the
    // log carries the resolver's own reason. In the second row nothing comes in, so the time limit
    // ends it and the reason is "Timed out".
    for (const Case &c : {Case{"every resolver fails", true, "Failed to resolve Pellow-ABC123: Timeout reached"},
                          Case{"nothing answers", false, "Failed to resolve Pellow-ABC123: Timed out"}}) {
        SCOPED_TRACE(c.what);
        // Both rows log under the same category and level, so the first row's message must not be
        // left for the second.
        logs.clear();
        const QString name = kName;
        services.instanceAdded(name, kV4);
        services.instanceAdded(name, kV6);
        if (c.failEach) {
            services.failed(name, kV4, QStringLiteral("Timeout reached"));
            services.failed(name, kV6, QStringLiteral("Timeout reached"));
        } else {
            clock.advance(BrowsedServices::kResolveTimeout);
        }
        EXPECT_TRUE(resolved.isEmpty());
        EXPECT_TRUE(running.empty());
        EXPECT_TRUE(logs.contains(QStringLiteral("NetworkService"), log::Level::Error, QString::fromLatin1(c.logged)))
            << logs.messages(QStringLiteral("NetworkService")).join('\n').toStdString();
        // The rows share one fixture and one name. Taking both instances away makes the name
        // unknown again, so the next row starts a fresh resolution.
        services.instanceRemoved(name, kV4);
        services.instanceRemoved(name, kV6);
    }
}

TEST_F(BrowsedServicesTest, NameIsRemovedWithItsLastInstanceOnly)
{
    services.instanceAdded(kName, kV4);
    services.instanceAdded(kName, kV6);

    services.instanceRemoved(kName, kV4);
    EXPECT_TRUE(removed.isEmpty());
    // The departed instance no longer holds up the resolution.
    EXPECT_EQ(running.size(), 1u);
    services.instanceRemoved(kName, kV6);

    EXPECT_EQ(removed, QStringList{kName});
    EXPECT_TRUE(running.empty());
    // The time limit of the resolution that was under way passes without a report for the removed
    // name.
    clock.advance(BrowsedServices::kResolveTimeout);
    EXPECT_TRUE(resolved.isEmpty());
    // Seen again, it is a new name.
    services.instanceAdded(kName, kV4);
    EXPECT_EQ(found, (QStringList{kName, kName}));
}

TEST_F(BrowsedServicesTest, RemovedInstanceLeavesTheResolutionWithoutItsAddress)
{
    services.instanceAdded(kName, kV4);
    services.instanceAdded(kName, kV6);
    services.answered(kName, kV6, v6Answer());
    services.instanceRemoved(kName, kV6);
    // The IPv6 answer was already in when its instance went away, so it has to be dropped from the
    // collected answers; otherwise two hosts would be reported here.
    services.answered(kName, kV4, v4Answer());

    ASSERT_EQ(resolved.size(), 1);
    EXPECT_EQ(resolved[0].hosts, QStringList{QStringLiteral("169.254.10.1")});
}

TEST_F(BrowsedServicesTest, InstanceAfterAResolutionResolvesTheNameAgainWithAllInstances)
{
    services.instanceAdded(kName, kV4);
    services.answered(kName, kV4, v4Answer());
    ASSERT_EQ(resolved.size(), 1);

    services.instanceAdded(kName, kV6);
    // The name is already known, so it is not found a second time; only its resolution starts
    // over. Two running resolvers mean that IPv4, though answered before, is asked again and must
    // answer again before the second report.
    EXPECT_EQ(found, QStringList{kName});
    EXPECT_EQ(running.size(), 2u);
    services.answered(kName, kV4, v4Answer());
    services.answered(kName, kV6, v6Answer());

    ASSERT_EQ(resolved.size(), 2);
    EXPECT_EQ(resolved[1].hosts, (QStringList{QStringLiteral("169.254.10.1"), QStringLiteral("fe80::1%eth0")}));
}

TEST_F(BrowsedServicesTest, TxtAndPortComeFromTheFirstHostAndMissingTxtStaysMissing)
{
    services.instanceAdded(kName, kV4);
    services.instanceAdded(kName, kV6);
    // This answer comes first and has port 7. Getting 4321 below shows that the port follows the
    // order of the hosts, IPv4 first, and not the order of arrival.
    services.answered(kName, kV6, {QStringLiteral("fe80::1%eth0"), false, 7, kTxt});
    services.answered(kName, kV4, {QStringLiteral("169.254.10.1"), true, 4321, std::nullopt});

    ASSERT_EQ(resolved.size(), 1);
    EXPECT_EQ(resolved[0].port, 4321);
    // The IPv4 answer had none; the IPv6 one fills it in.
    EXPECT_EQ(resolved[0].txt, kTxt);

    const QString other = QStringLiteral("Pellow-NOTXT");
    services.instanceAdded(other, kV4);
    // With a single instance there is no other answer to take the TXT data from, so it stays
    // unset, which is not the same as an empty map.
    services.answered(other, kV4, {QStringLiteral("169.254.10.2"), true, 1, std::nullopt});
    ASSERT_EQ(resolved.size(), 2);
    EXPECT_FALSE(resolved[1].txt.has_value());
}

} // namespace
} // namespace pellow
