// Median round trip of a HEALTH_CHECK between two NetworkDeviceStores over
// loopback TCP, against a bare POSIX connect-send-receive of the same bytes.
// Both answering sides run in child processes (this program with
// --responder or --bare-responder), so that each side has its own process
// and CPU, as two computers would. The rounds alternate between the two, so
// the load of the machine weighs on both alike.
#include "BareTcpRoundTrip.h"
#include "FakeServiceDiscovery.h"
#include "app/Preferences.h"
#include "core/QtClock.h"
#include "peer/NetworkDeviceStore.h"
#include "platform/ComputerName.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

using namespace pellow;

namespace {

constexpr int kDefaultRounds = 2000;
constexpr int kWarmUp = 100;

struct Names : ComputerName {
    QString localizedName() const override { return QStringLiteral("Bench"); }
    QString hostName() const override { return QStringLiteral("bench"); }
};

struct Side {
    Side(Clock &clock, const ComputerName &names, const char *identity)
        : preferences(dir.filePath(QStringLiteral("prefs.json")))
    {
        preferences.setValue(PreferenceKeys::peerIdentityID, QString::fromLatin1(identity));
        preferences.setValue(PreferenceKeys::transportMode, QStringLiteral("bonjour"));
        store = std::make_unique<NetworkDeviceStore>(preferences, clock, names, &discovery);
    }
    quint16 port() const { return discovery.publications.last().port; }

    QTemporaryDir dir;
    Preferences preferences;
    test::FakeServiceDiscovery discovery;
    std::unique_ptr<NetworkDeviceStore> store;
};

// What one kind of round trip took: wall time and the requesting thread's CPU time.
struct Samples {
    std::vector<double> wallMicros;
    double cpuMicros = 0;
    int failures = 0;
};

// PEER_BENCH_ROUNDS sets fewer rounds, for runs under a profiler.
int roundCount()
{
    bool ok = false;
    const int rounds = qEnvironmentVariableIntValue("PEER_BENCH_ROUNDS", &ok);
    return ok && rounds > 0 ? rounds : kDefaultRounds;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double threadCpuMicros()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e6 + double(now.tv_nsec) / 1e3;
}

// The CPU time all threads of a process have run, from the scheduler's statistics.
double processCpuMicros(qint64 pid)
{
    double total = 0;
    const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile file(tasks.filePath(task + QStringLiteral("/schedstat")));
        if (file.open(QIODevice::ReadOnly))
            total += file.readAll().split(' ').value(0).toDouble() / 1e3;
    }
    return total;
}

// Times one round trip into the samples unless it is a warm-up round.
template <typename RoundTrip>
void measure(Samples &samples, bool warmUp, RoundTrip roundTrip)
{
    const double cpuBefore = threadCpuMicros();
    QElapsedTimer timer;
    timer.start();
    const bool ok = roundTrip();
    const double micros = double(timer.nsecsElapsed()) / 1000.0;
    const double cpu = threadCpuMicros() - cpuBefore;
    if (!ok)
        ++samples.failures;
    else if (!warmUp) {
        samples.wallMicros.push_back(micros);
        samples.cpuMicros += cpu;
    }
}

bool storeRoundTrip(NetworkDeviceStore &store)
{
    QEventLoop loop;
    bool success = false;
    store.sendCommand(DeviceCommand::healthCheck, [&](bool ok) {
        success = ok;
        loop.quit();
    });
    if (store.isOutboundCommandInFlight())
        loop.exec();
    return success;
}

void printPort(std::optional<quint16> port)
{
    std::printf("%u\n", unsigned(port.value_or(0)));
    std::fflush(stdout);
}

// The answering store: prints its listener port, then serves until killed.
int runResponder(QCoreApplication &app)
{
    QtClock clock(&app);
    Names names;
    Side responder(clock, names, "BBBBBB11222233334444555566667777");
    const QDateTime now = clock.wallNow();
    responder.store->setPeer({"AAAAAA11222233334444555566667777", "A", "127.0.0.1", 1, now, true, now});
    printPort(responder.port());
    return app.exec();
}

int runBareResponder()
{
    BareTcpServer server(QByteArray("OP_SUCCESS\0", 11));
    printPort(server.port());
    if (!server.port())
        return 1;
    server.serve();
}

std::optional<quint16> startResponder(QProcess &process, const char *mode)
{
    // Nothing of the child's but its port is read, so the parent's event loop
    // watches no pipe of it while measuring.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(mode)});
    if (!process.waitForStarted(5000) || !process.waitForReadyRead(10000))
        return std::nullopt;
    bool ok = false;
    const quint16 port = process.readLine().trimmed().toUShort(&ok);
    process.closeReadChannel(QProcess::StandardOutput);
    return ok && port != 0 ? std::optional(port) : std::nullopt;
}

// SIGTERM first: a profiler running the child then still writes its figures.
void stop(QProcess &process)
{
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Log lines would measure the terminal, not the link.
    QLoggingCategory::setFilterRules(QStringLiteral("quendal.pellow.app.macos.*=false"));
    if (argc > 1 && std::strcmp(argv[1], "--responder") == 0)
        return runResponder(app);
    if (argc > 1 && std::strcmp(argv[1], "--bare-responder") == 0)
        return runBareResponder();

    QProcess responder;
    QProcess bareResponder;
    const std::optional<quint16> responderPort = startResponder(responder, "--responder");
    const std::optional<quint16> barePort = startResponder(bareResponder, "--bare-responder");
    if (!responderPort || !barePort) {
        std::printf("peer link: a responder did not start\n");
        stop(responder);
        stop(bareResponder);
        return 1;
    }
    QtClock clock(&app);
    Names names;
    Side requester(clock, names, "AAAAAA11222233334444555566667777");
    const QDateTime now = clock.wallNow();
    requester.store->setPeer({"BBBBBB11222233334444555566667777", "B", "127.0.0.1", *responderPort, now, true, now});

    const QByteArray request("HEALTH_CHECK\0", 13);
    Samples peer;
    Samples bare;
    double responderCpu = 0;
    double bareResponderCpu = 0;
    const int rounds = roundCount();
    for (int i = 0; i < rounds + kWarmUp; ++i) {
        if (i == kWarmUp) {
            responderCpu = processCpuMicros(responder.processId());
            bareResponderCpu = processCpuMicros(bareResponder.processId());
        }
        const bool warmUp = i < kWarmUp;
        measure(peer, warmUp, [&] { return storeRoundTrip(*requester.store); });
        measure(bare, warmUp, [&] { return bareRoundTrip(*barePort, request); });
    }
    responderCpu = processCpuMicros(responder.processId()) - responderCpu;
    bareResponderCpu = processCpuMicros(bareResponder.processId()) - bareResponderCpu;
    stop(responder);
    stop(bareResponder);

    const int failures = peer.failures + bare.failures;
    if (peer.wallMicros.empty() || bare.wallMicros.empty()) {
        std::printf("peer link: no successful round trip (%d failures)\n", failures);
        return 1;
    }
    const double peerMedian = median(peer.wallMicros);
    const double bareMedian = median(bare.wallMicros);
    const double peerRounds = double(peer.wallMicros.size());
    const double bareRounds = double(bare.wallMicros.size());
    std::printf("HEALTH_CHECK round trip, two NetworkDeviceStores over loopback: median %.1f us (%zu rounds)\n",
                peerMedian, peer.wallMicros.size());
    std::printf("bare C++ TCP connect-send-receive, same bytes:                  median %.1f us (%zu rounds)\n",
                bareMedian, bare.wallMicros.size());
    std::printf("ratio %.2fx (goal 1.5x); failed round trips: %d\n", peerMedian / bareMedian, failures);
    std::printf("mean CPU per round, requesting + answering side: peer link %.1f + %.1f us, bare %.1f + %.1f us\n",
                peer.cpuMicros / peerRounds, responderCpu / peerRounds, bare.cpuMicros / bareRounds,
                bareResponderCpu / bareRounds);
    return 0;
}
