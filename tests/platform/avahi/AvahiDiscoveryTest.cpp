// AvahiServiceDiscovery against real avahi-daemons: each test host is a
// network namespace with its own bus and daemon, and avahi_probe drives the
// discovery inside it.
#include "AvahiTestNetwork.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

#include <algorithm>

namespace pellow::test {
namespace {

// A host name also ends its namespace name and its bridge port name, as in "va", so it has to stay
// short: Linux limits interface names to 15 characters.
const QString kA = QStringLiteral("a");
const QString kB = QStringLiteral("b");

// Builds the leading fields that AvahiProbe::take compares with. An omitted argument is a null
// string and adds no field, while an empty but non-null one would still be compared. So
// fields("unavailable") accepts any reason.
QStringList fields(const char *verb, const QString &a = {}, const QString &b = {})
{
    QStringList out{QString::fromLatin1(verb)};
    if (!a.isNull())
        out.append(a);
    if (!b.isNull())
        out.append(b);
    return out;
}

// Each test has a network of its own. Probes are locals of the test body and therefore go before
// this member does, while their namespaces still exist.
class AvahiDiscoveryTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (const QString reason = AvahiTestNetwork::unsupportedReason(); !reason.isEmpty())
            GTEST_SKIP() << "no test network on this machine: " << reason.toStdString();
    }

    // Hosts with their daemons running.
    void addHosts(const QStringList &hosts)
    {
        // The && matters: startDaemon looks the host up, so it may run only after addHost has
        // succeeded.
        for (const QString &host : hosts)
            ASSERT_TRUE(network.addHost(host) && network.startDaemon(host)) << network.error().toStdString();
    }

    std::unique_ptr<AvahiProbe> probe(const QString &host)
    {
        // A failed start is recorded here and returned as null, so callers assert on the pointer
        // before using it.
        auto probe = network.startProbe(host);
        EXPECT_TRUE(probe) << "avahi_probe did not start in " << host.toStdString();
        return probe;
    }

    AvahiTestNetwork network;
};

TEST_F(AvahiDiscoveryTest, PublishedServiceIsFoundAndResolvedWithItsTxtRecordAndAddresses)
{
    addHosts({kA, kB});
    auto publisher = probe(kA);
    auto browser = probe(kB);
    ASSERT_TRUE(publisher && browser);

    // TXT values are bytes, not text.
    publisher->send({QStringLiteral("publish"), QStringLiteral("Pellow-A1B2C3"), QStringLiteral("4321"),
                     QStringLiteral("id=") + QString::fromLatin1(QByteArray("A1B2C3D4").toHex()),
                     QStringLiteral("name=") + QString::fromLatin1(QByteArray("Desk\xff\x00 Mac", 10).toHex())});
    // Waiting here means that the browser starts with the service already on the network. A later
    // test covers the opposite order.
    ASSERT_TRUE(publisher->take(fields("published", QStringLiteral("Pellow-A1B2C3"))));
    browser->send({QStringLiteral("browse")});
    ASSERT_TRUE(browser->take(fields("found", QStringLiteral("Pellow-A1B2C3"))));

    // Resolution gathers every interface and protocol into one report;
    // should the IPv6 instance come late, a second report holds both.
    const QString txt = QStringLiteral("id=%1;name=%2")
                            .arg(QString::fromLatin1(QByteArray("A1B2C3D4").toHex()),
                                 QString::fromLatin1(QByteArray("Desk\xff\x00 Mac", 10).toHex()));
    QStringList hosts;
    while (!std::any_of(hosts.cbegin(), hosts.cend(), [](const QString &h) { return h.startsWith("fe80:"); })) {
        const auto resolved = browser->take(fields("resolved", QStringLiteral("Pellow-A1B2C3")));
        ASSERT_TRUE(resolved) << browser->output().join('\n').toStdString();
        // The five fields are verb, name, port, hosts and TXT record.
        ASSERT_EQ(resolved->size(), 5);
        EXPECT_EQ(resolved->at(2), QStringLiteral("4321"));
        // The probe prints the pairs in the key order of a QMap, so id comes before name.
        EXPECT_EQ(resolved->at(4), txt);
        hosts = resolved->at(3).split(',');
        // The IPv4 address is expected in front of the IPv6 one in every report.
        EXPECT_EQ(hosts.first(), network.address(kA));
    }
    const QString linkLocal = hosts.last();
    // The scope names the interface of the browsing host, since a link-local address means nothing
    // without it.
    EXPECT_TRUE(linkLocal.endsWith(QStringLiteral("%eth0"))) << linkLocal.toStdString();
    // One IPv4 and one IPv6 address: neither may be listed twice.
    EXPECT_EQ(hosts.size(), 2);

    // The publisher finds its own service as well.
    publisher->send({QStringLiteral("browse")});
    EXPECT_TRUE(publisher->take(fields("resolved", QStringLiteral("Pellow-A1B2C3"), QStringLiteral("4321"))));
}

TEST_F(AvahiDiscoveryTest, RepublishingReplacesTheServiceAndUnpublishingRemovesIt)
{
    addHosts({kA, kB});
    auto publisher = probe(kA);
    auto browser = probe(kB);
    ASSERT_TRUE(publisher && browser);
    browser->send({QStringLiteral("browse")});

    publisher->send({QStringLiteral("publish"), QStringLiteral("Pellow-ONE"), QStringLiteral("1000")});
    // A removal can be reported only for a service the browser already knows, so the first one
    // must be resolved before it is replaced.
    ASSERT_TRUE(browser->take(fields("resolved", QStringLiteral("Pellow-ONE"), QStringLiteral("1000"))));

    publisher->send({QStringLiteral("publish"), QStringLiteral("Pellow-TWO"), QStringLiteral("2000")});
    // These two events may arrive in either order, because take leaves lines that do not match for
    // later calls.
    EXPECT_TRUE(browser->take(fields("removed", QStringLiteral("Pellow-ONE"))));
    EXPECT_TRUE(browser->take(fields("resolved", QStringLiteral("Pellow-TWO"), QStringLiteral("2000"))));

    publisher->send({QStringLiteral("unpublish")});
    EXPECT_TRUE(browser->take(fields("removed", QStringLiteral("Pellow-TWO"))));
    // One report of removal per name, however many instances it had.
    EXPECT_EQ(browser->output().filter(QStringLiteral("removed\t")).size(), 2);
}

TEST_F(AvahiDiscoveryTest, NameTakenOnTheLinkOrOnThisHostIsRenamed)
{
    addHosts({kA, kB});
    auto contender = probe(kB);
    ASSERT_TRUE(contender);
    struct Case {
        const char *name;
        QString holder;
    };
    // Another host's record collides during probing; one of this host's
    // services is refused when it is added.
    for (const Case &c : {Case{"Pellow-ELSEWHERE", kA}, Case{"Pellow-HERE", kB}}) {
        const QString name = QString::fromLatin1(c.name);
        SCOPED_TRACE(c.name);
        // The network owns this process and keeps it running until the test ends, so the pointer
        // needs no cleanup here.
        QProcess *holder = network.startInHost(c.holder, {QStringLiteral("avahi-publish"), QStringLiteral("-s"), name,
                                                          QStringLiteral("_pellow._tcp"), QStringLiteral("1234")});
        QByteArray said;
        QDeadlineTimer deadline(10000);
        // The text is collected across reads because a message may arrive in pieces. The loop also
        // ends after ten seconds or when the holder exits, and the assertion below then shows what
        // it said.
        while (!said.contains("Established") && !deadline.hasExpired() && holder->state() == QProcess::Running) {
            holder->waitForReadyRead(200);
            said += holder->readAll();
        }
        ASSERT_TRUE(said.contains("Established")) << said.toStdString();

        contender->send({QStringLiteral("publish"), name, QStringLiteral("4321")});
        const QString renamed = name + QStringLiteral(" #2");
        // The rename is visible as a log line as well as in the published name. The list is
        // written out because the log message is a third field and fields takes two at most after
        // the verb.
        EXPECT_TRUE(contender->take({QStringLiteral("log"), QStringLiteral("NetworkService"),
                                     QStringLiteral("Service name collision, renamed to ") + renamed}));
        EXPECT_TRUE(contender->take(fields("published", renamed))) << contender->output().join('\n').toStdString();
    }
}

TEST_F(AvahiDiscoveryTest, NameTheDaemonRefusesFailsWithAReadableReason)
{
    addHosts({kA});
    auto publisher = probe(kA);
    ASSERT_TRUE(publisher);
    // DNS labels hold at most 63 bytes.
    publisher->send(
        {QStringLiteral("publish"), QStringLiteral("Pellow-") + QString(60, QLatin1Char('x')), QStringLiteral("4321")});
    // The name has 7 + 60 = 67 bytes, four more than a label can hold.
    EXPECT_TRUE(publisher->take(fields("publishFailed", QStringLiteral("Invalid service name"))))
        << publisher->output().join('\n').toStdString();

    // A good name afterwards publishes as usual.
    publisher->send({QStringLiteral("publish"), QStringLiteral("Pellow-GOOD"), QStringLiteral("4321")});
    EXPECT_TRUE(publisher->take(fields("published", QStringLiteral("Pellow-GOOD"))));
}

TEST_F(AvahiDiscoveryTest, MissingDaemonIsUnavailableUntilItStartsAndAgainWhenItGoes)
{
    // The host has its bus but no daemon yet, so the discovery starts with nobody to talk to.
    ASSERT_TRUE(network.addHost(kA)) << network.error().toStdString();
    auto discovery = probe(kA);
    ASSERT_TRUE(discovery);
    // Both requests are sent just once, before the first daemon start. Everything published and
    // found in the loop below comes from the discovery remembering them.
    discovery->send({QStringLiteral("publish"), QStringLiteral("Pellow-BACK"), QStringLiteral("4321")});
    discovery->send({QStringLiteral("browse")});
    EXPECT_TRUE(discovery->take(fields("unavailable", QStringLiteral("Daemon not running"))));

    // The second round shows that recovery works repeatedly in the same probe process. A line that
    // was taken is gone from the queue, so it cannot satisfy the second round.
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        ASSERT_TRUE(network.startDaemon(kA)) << network.error().toStdString();
        // What was asked for before is published and browsed anew.
        EXPECT_TRUE(discovery->take(fields("published", QStringLiteral("Pellow-BACK"))));
        EXPECT_TRUE(discovery->take(fields("found", QStringLiteral("Pellow-BACK"))));
        EXPECT_TRUE(discovery->take(fields("resolved", QStringLiteral("Pellow-BACK"), QStringLiteral("4321"))));

        network.stopDaemon(kA);
        // The reason is left open here, unlike in the check before the loop.
        EXPECT_TRUE(discovery->take(fields("unavailable")));
        EXPECT_TRUE(discovery->isRunning());
    }
    // A lost daemon has to count as unavailable and not as a failure of the publish request.
    EXPECT_TRUE(discovery->output().filter(QStringLiteral("publishFailed")).isEmpty())
        << discovery->output().join('\n').toStdString();
}

} // namespace
} // namespace pellow::test
