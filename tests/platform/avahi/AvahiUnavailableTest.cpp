// Without a daemon (or a bus) discovery reports unavailable and keeps
// running; these need no root and no network namespaces.
#include "AvahiTestNetwork.h"
#include "support/DBusTestBus.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pellow::test {
namespace {

// The child gets the test's own environment with just DBUS_SYSTEM_BUS_ADDRESS replaced, so the bus
// it calls the system bus is the one the test chose.
std::unique_ptr<AvahiProbe> startProbe(const QString &systemBus)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus);
    process->setProcessEnvironment(env);
    process->start(QStringLiteral(AVAHI_PROBE), QStringList{});
    auto probe = std::make_unique<AvahiProbe>(std::move(process));
    // A probe that does not print "ready" in time is a non-fatal failure: the pointer is still
    // returned, so callers may dereference it without a check.
    EXPECT_TRUE(probe->take({QStringLiteral("ready")}));
    return probe;
}

void publishAndBrowse(AvahiProbe &probe)
{
    probe.send({QStringLiteral("publish"), QStringLiteral("Pellow-ALONE"), QStringLiteral("4321")});
    probe.send({QStringLiteral("browse")});
}

TEST(AvahiUnavailableTest, BusWithoutDaemonIsUnavailableOnce)
{
    DBusTestBus bus;
    ASSERT_TRUE(bus.isRunning());
    auto probe = startProbe(bus.address());
    publishAndBrowse(*probe);

    EXPECT_TRUE(probe->take({QStringLiteral("unavailable"), QStringLiteral("Daemon not running")}));
    // Asking again in the same outage reports nothing new.
    probe->send({QStringLiteral("unpublish")});
    publishAndBrowse(*probe);
    // The earlier take() consumed the first report, so a match here would be a second one. A pass
    // has to sit out the whole limit, hence 500 ms in place of the default 10000.
    EXPECT_FALSE(probe->take({QStringLiteral("unavailable")}, 500));
    EXPECT_TRUE(probe->isRunning());
    EXPECT_TRUE(probe->output().filter(QStringLiteral("publishFailed")).isEmpty());
}

TEST(AvahiUnavailableTest, NoSystemBusIsUnavailableWithTheReason)
{
    QTemporaryDir dir;
    auto probe = startProbe(QStringLiteral("unix:path=") + dir.filePath(QStringLiteral("no-bus")));
    publishAndBrowse(*probe);

    const auto line = probe->take({QStringLiteral("unavailable")});
    ASSERT_TRUE(line);
    // value(1) gives an empty string when the line has one field, so a report without a reason
    // fails here instead of reading out of range.
    EXPECT_FALSE(line->value(1).isEmpty());
    EXPECT_TRUE(probe->isRunning());
}

} // namespace
} // namespace pellow::test
