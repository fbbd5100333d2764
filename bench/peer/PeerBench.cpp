// Median round trip of a HEALTH_CHECK between two NetworkDeviceStores over
// loopback TCP, against a bare POSIX connect-send-receive of the same bytes
// and against the same exchange on Qt's sockets with no Pellow code. Every
// answering side runs in a child process (this program with --responder,
// --bare-responder or --qt-responder), so that each side has its own process
// and CPU, as two computers would. The rounds take turns, so the load of the
// machine weighs on all alike.
//
// With --signing, a PLEASE_RELEASE round trip between two stores with each
// other's key pinned (signed request, checked, signed reply, checked) against
// the same between plain peers, unsigned: what the signatures, their checks
// and the kept counters add.
//
// With --over-the-air, the same HEALTH_CHECK between two stores on the
// "bluetooth" transport runs over the BLE air fixture of the tests (each
// computer's mock bluetoothd on a bus of its own, joined by the air process),
// against the same write and notification on the BlueZ adapters alone. Those
// two figures are our code plus D-Bus through the mocks and the air, not
// radio time.
#include "BareTcpRoundTrip.h"
#include "BleRoundTrip.h"
#include "FakeServiceDiscovery.h"
#include "QtTcpRoundTrip.h"
#include "core/Preferences.h"
#include "core/QtClock.h"
#include "peer/NetworkDeviceStore.h"
#include "peer/tcp/BonjourTransport.h"
#include "platform/ComputerName.h"
#include "support/BleAir.h"
#include "support/EventLoopWait.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <span>
#include <vector>

using namespace pellow;

namespace {

constexpr int kDefaultRounds = 2000;
constexpr int kWarmUp = 100;
// Between the signing rounds: more than the millisecond a request counter may share with the clock.
constexpr unsigned long kSigningRoundGapMs = 3;
const QByteArray kReply("OP_SUCCESS\0", 11);
const QString kRequesterIdentity = QStringLiteral("AAAAAA11222233334444555566667777");
const QString kResponderIdentity = QStringLiteral("BBBBBB11222233334444555566667777");
// The computers on the air: the two stores, then the two bare adapters.
enum AirComputer { storeRequester, storeResponder, bareRequester, bareResponder, airComputers };
constexpr int kBleLinkLimitMs = 15000;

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
        store = std::make_unique<NetworkDeviceStore>(preferences, clock, names,
                                                     PeerTransports{{}, bonjourTransportFactory(&discovery)});
    }
    quint16 port() const { return discovery.publications.last().port; }

    QTemporaryDir dir;
    Preferences preferences;
    test::FakeServiceDiscovery discovery;
    std::unique_ptr<NetworkDeviceStore> store;
};

// One kind of round trip: its answering process and what the rounds took
// (wall time, and the CPU time of both sides).
struct Kind {
    Kind(const char *label, const char *responderMode, QStringList arguments = {})
        : label(label), responderMode(responderMode), arguments(std::move(arguments))
    {
    }

    const char *label;
    const char *responderMode;
    QStringList arguments;
    QProcess responder;
    std::optional<quint16> port;
    std::vector<double> wallMicros;
    double requesterCpuMicros = 0;
    double responderCpuMicros = 0;
    int failures = 0;

    double median() const
    {
        std::vector<double> values = wallMicros;
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    }
    double perRound(double total) const { return total / double(wallMicros.size()); }
};

// PEER_BENCH_ROUNDS sets fewer rounds, for runs under a profiler.
int roundCount()
{
    bool ok = false;
    const int rounds = qEnvironmentVariableIntValue("PEER_BENCH_ROUNDS", &ok);
    return ok && rounds > 0 ? rounds : kDefaultRounds;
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

// Times one round trip into the kind's figures unless it is a warm-up round.
template <typename RoundTrip>
void measure(Kind &kind, bool warmUp, RoundTrip roundTrip)
{
    const double cpuBefore = threadCpuMicros();
    QElapsedTimer timer;
    timer.start();
    const bool ok = roundTrip();
    const double micros = double(timer.nsecsElapsed()) / 1000.0;
    const double cpu = threadCpuMicros() - cpuBefore;
    if (!ok)
        ++kind.failures;
    else if (!warmUp) {
        kind.wallMicros.push_back(micros);
        kind.requesterCpuMicros += cpu;
    }
}

bool storeRoundTrip(NetworkDeviceStore &store)
{
    QEventLoop loop;
    std::optional<bool> success;
    store.sendCommand(DeviceCommand::healthCheck, [&](bool ok) {
        success = ok;
        loop.quit();
    });
    // Refused at once (the store's own health check may be under way): no loop.
    if (!success)
        loop.exec();
    return success.value_or(false);
}

// Prints the line the parent waits for: the listener port, or "1" from a
// responder on the air, which has none.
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

// Releases at once, as a computer holding nothing would.
struct InstantRelease : PeerRequestHandler {
    void handlePeerReleased() override {}
    void handlePeerConnected() override {}
    void releaseForPeer(std::function<void(bool)> reply) override { reply(true); }
};

// An answering store for PLEASE_RELEASE: with the requester's key pinned
// (given in base64), or a plain peer without. Prints its port and its own key.
int runReleaseResponder(QCoreApplication &app, const QByteArray &requesterKey)
{
    QtClock clock(&app);
    Names names;
    Side responder(clock, names, "BBBBBB11222233334444555566667777");
    InstantRelease release;
    responder.store->setRequestHandler(&release);
    const QDateTime now = clock.wallNow();
    NetworkDevice peer{kRequesterIdentity, "A", "127.0.0.1", 1, now, true, now};
    if (!requesterKey.isEmpty())
        peer.publicKey = QByteArray::fromBase64(requesterKey);
    responder.store->setPeer(peer);
    std::printf("%u %s\n", unsigned(responder.port()), responder.store->publicKey().toBase64().constData());
    std::fflush(stdout);
    return app.exec();
}

bool releaseRoundTrip(NetworkDeviceStore &store, const std::optional<QString> &detail)
{
    QEventLoop loop;
    std::optional<bool> success;
    store.sendCommand(DeviceCommand::pleaseRelease, detail, [&](const RequestOutcome &outcome) {
        success = outcome.reply == DeviceCommand::operationSuccess;
        loop.quit();
    });
    if (!success)
        loop.exec();
    return success.value_or(false);
}

// Starts the responder of a kind and returns the first line it prints.
// Nothing of the child's but that line is read, so the parent's event loop
// watches no pipe of it while measuring.
std::optional<QByteArray> startResponderLine(Kind &kind)
{
    QProcess &process = kind.responder;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QCoreApplication::applicationFilePath(),
                  QStringList{QString::fromLatin1(kind.responderMode)} + kind.arguments);
    if (!process.waitForStarted(5000) || !process.waitForReadyRead(10000))
        return std::nullopt;
    const QByteArray line = process.readLine().trimmed();
    process.closeReadChannel(QProcess::StandardOutput);
    return line;
}

// Starts a release responder; its port and key come on its first line.
std::optional<QByteArray> startReleaseResponder(Kind &kind)
{
    const std::optional<QByteArray> line = startResponderLine(kind);
    if (!line)
        return std::nullopt;
    const QList<QByteArray> fields = line->split(' ');
    if (fields.size() != 2 || fields[0].toUShort() == 0)
        return std::nullopt;
    kind.port = fields[0].toUShort();
    return QByteArray::fromBase64(fields[1]);
}

// The answering store on the air, on the bus at that address.
int runBleResponder(QCoreApplication &app, const QString &busAddress)
{
    QtClock clock(&app);
    Names names;
    bench::BleStoreSide responder(clock, names, busAddress, kResponderIdentity, kRequesterIdentity);
    printPort(1);
    return app.exec();
}

int runBleBareResponder(QCoreApplication &app, const QString &busAddress)
{
    bench::BareGattResponder responder(busAddress, kReply);
    printPort(1);
    return app.exec();
}

int runBareResponder()
{
    BareTcpServer server(kReply);
    printPort(server.port());
    if (!server.port())
        return 1;
    server.serve();
}

int runQtResponder(QCoreApplication &app)
{
    QtTcpServer server(kReply);
    printPort(server.port());
    return server.port() ? app.exec() : 1;
}

bool startResponder(Kind &kind)
{
    const std::optional<QByteArray> line = startResponderLine(kind);
    bool ok = false;
    const quint16 port = line ? line->toUShort(&ok) : 0;
    if (ok && port != 0)
        kind.port = port;
    return kind.port.has_value();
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

// Starts every kind's answering process; when one does not start, stops them all.
bool startResponders(std::span<Kind *const> kinds)
{
    bool started = true;
    for (Kind *kind : kinds)
        started = startResponder(*kind) && started;
    if (!started) {
        std::printf("peer link: a responder did not start\n");
        for (Kind *kind : kinds)
            stop(kind->responder);
    }
    return started;
}

// The warm-up rounds, then the measured ones, every kind in turn within a
// round; the answering sides' CPU time counts from the end of the warm-up.
void runRounds(std::span<Kind *const> kinds, const std::function<void(bool warmUp)> &round)
{
    const int rounds = roundCount();
    for (int i = 0; i < rounds + kWarmUp; ++i) {
        if (i == kWarmUp)
            for (Kind *kind : kinds)
                kind->responderCpuMicros = -processCpuMicros(kind->responder.processId());
        round(i < kWarmUp);
    }
}

// Stops the answering processes and counts the failed rounds; false when a
// kind had no successful one.
bool finishRounds(std::span<Kind *const> kinds, int &failures)
{
    failures = 0;
    for (Kind *kind : kinds) {
        kind->responderCpuMicros += processCpuMicros(kind->responder.processId());
        stop(kind->responder);
        failures += kind->failures;
    }
    for (Kind *kind : kinds)
        if (kind->wallMicros.empty()) {
            std::printf("peer link: no successful round trip (%d failures)\n", failures);
            return false;
        }
    return true;
}

int runSigning(QCoreApplication &app)
{
    QtClock clock(&app);
    Names names;
    // Two requesting stores, each with a key of its own (its own folder).
    Side keyed(clock, names, "AAAAAA11222233334444555566667777");
    Side plain(clock, names, "AAAAAA11222233334444555566667777");
    Kind signedKind("signed PLEASE_RELEASE round trip, both keys pinned", "--release-responder",
                    {QString::fromLatin1(keyed.store->publicKey().toBase64())});
    Kind plainKind("unsigned PLEASE_RELEASE round trip, plain peers", "--release-responder", {QString()});
    const std::optional<QByteArray> responderKey = startReleaseResponder(signedKind);
    if (!responderKey || !startReleaseResponder(plainKind)) {
        std::printf("peer link: a release responder did not start\n");
        stop(signedKind.responder);
        stop(plainKind.responder);
        return 1;
    }
    const QDateTime now = clock.wallNow();
    NetworkDevice keyedPeer{kResponderIdentity, "B", "127.0.0.1", *signedKind.port, now, true, now};
    keyedPeer.publicKey = *responderKey;
    keyed.store->setPeer(keyedPeer);
    plain.store->setPeer({kResponderIdentity, "B", "127.0.0.1", *plainKind.port, now, true, now});

    Kind *const kinds[] = {&signedKind, &plainKind};
    runRounds(kinds, [&](bool warmUp) {
        measure(signedKind, warmUp, [&] { return releaseRoundTrip(*keyed.store, std::nullopt); });
        // A detail of its own keeps the store from signing: what a plain peer sends.
        measure(plainKind, warmUp, [&] { return releaseRoundTrip(*plain.store, QString()); });
        // A user's take-overs are seconds apart. Back to back, two signed
        // requests fall in one millisecond, the counter runs ahead of the
        // clock and is written down each time, which no user ever pays.
        QThread::msleep(kSigningRoundGapMs);
    });
    int failures = 0;
    if (!finishRounds(kinds, failures))
        return 1;
    for (const Kind *kind : kinds)
        std::printf("%-64s median %.1f us (%zu rounds)\n", kind->label, kind->median(), kind->wallMicros.size());
    const double added = signedKind.median() - plainKind.median();
    std::printf(
        "signing and checking add %.1f us to a PLEASE_RELEASE (goal under 300 us): %s; failed round trips: "
        "%d\n",
        added, added < 300 ? "met" : "NOT MET", failures);
    std::printf("mean CPU per round, requesting + answering side: signed %.1f + %.1f us, unsigned %.1f + %.1f us\n",
                signedKind.perRound(signedKind.requesterCpuMicros), signedKind.perRound(signedKind.responderCpuMicros),
                plainKind.perRound(plainKind.requesterCpuMicros), plainKind.perRound(plainKind.responderCpuMicros));
    return 0;
}

// The rounds over the BLE air, in a process of their own, so that the D-Bus
// connections weigh on none of the TCP figures.
int runOverTheAir(QCoreApplication &app)
{
    if (qEnvironmentVariableIsEmpty("PELLOW_FIXTURES"))
        qputenv("PELLOW_FIXTURES", PELLOW_BENCH_FIXTURES);
    test::BleAir air{std::vector<test::BleAir::Computer>(airComputers)};
    if (!air.start()) {
        std::printf("peer link: the BLE air fixture did not start\n");
        return 1;
    }
    Kind peer("HEALTH_CHECK round trip, two NetworkDeviceStores over BLE air", "--ble-responder",
              {air.bus(storeResponder).address()});
    Kind bare("the same write and notification on the BlueZ adapters alone", "--ble-bare-responder",
              {air.bus(bareResponder).address()});
    Kind *const kinds[] = {&peer, &bare};
    if (!startResponders(kinds))
        return 1;
    QtClock clock(&app);
    Names names;
    // The stores find each other by advertisement; the first health checks fail until the link is up.
    bench::BleStoreSide requester(clock, names, air.bus(storeRequester).address(), kRequesterIdentity,
                                  kResponderIdentity);
    bench::BareGattRequester adapters(air.bus(bareRequester).address());
    const bool linked = test::waitFor([&] { return storeRoundTrip(requester.store()); }, kBleLinkLimitMs) &&
                        adapters.link(test::BleAir::devicePath(bareResponder));
    if (!linked) {
        std::printf("peer link: no link over the BLE air\n");
        for (Kind *kind : kinds)
            stop(kind->responder);
        return 1;
    }
    runRounds(kinds, [&](bool warmUp) {
        measure(peer, warmUp, [&] { return storeRoundTrip(requester.store()); });
        measure(bare, warmUp, [&] { return adapters.roundTrip("HEALTH_CHECK"); });
    });
    int failures = 0;
    if (!finishRounds(kinds, failures))
        return 1;

    std::printf(
        "over the BLE air fixture: our overhead plus D-Bus through each computer's mock bluetoothd and the "
        "air process, not radio time\n");
    for (const Kind *kind : kinds)
        std::printf("%-64s median %.1f us (%zu rounds)\n", kind->label, kind->median(), kind->wallMicros.size());
    std::printf("the roles and the store against the adapters alone %.2fx; failed round trips: %d\n",
                peer.median() / bare.median(), failures);
    std::printf(
        "mean CPU per round, requesting + answering side (the mocks and the air not counted):"
        " peer link %.1f + %.1f us, adapters alone %.1f + %.1f us\n",
        peer.perRound(peer.requesterCpuMicros), peer.perRound(peer.responderCpuMicros),
        bare.perRound(bare.requesterCpuMicros), bare.perRound(bare.responderCpuMicros));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Log lines would measure the terminal, not the link.
    QLoggingCategory::setFilterRules(QStringLiteral("quendal.pellow.app.macos.*=false"));
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "--responder")
        return runResponder(app);
    if (mode == "--bare-responder")
        return runBareResponder();
    if (mode == "--qt-responder")
        return runQtResponder(app);
    if (mode == "--release-responder")
        return runReleaseResponder(app, argc > 2 ? QByteArray(argv[2]) : QByteArray());
    if (mode == "--signing")
        return runSigning(app);
    const QString busAddress = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (mode == "--ble-responder")
        return runBleResponder(app, busAddress);
    if (mode == "--ble-bare-responder")
        return runBleBareResponder(app, busAddress);
    if (mode == "--over-the-air")
        return runOverTheAir(app);

    Kind peer("HEALTH_CHECK round trip, two NetworkDeviceStores over loopback", "--responder");
    Kind bare("bare C++ TCP connect-send-receive, same bytes", "--bare-responder");
    Kind qt("the same on QTcpSocket/QTcpServer alone, no Pellow code", "--qt-responder");
    Kind *const kinds[] = {&peer, &bare, &qt};
    if (!startResponders(kinds))
        return 1;
    QtClock clock(&app);
    Names names;
    Side requester(clock, names, "AAAAAA11222233334444555566667777");
    const QDateTime now = clock.wallNow();
    requester.store->setPeer({kResponderIdentity, "B", "127.0.0.1", *peer.port, now, true, now});

    const QByteArray request("HEALTH_CHECK\0", 13);
    runRounds(kinds, [&](bool warmUp) {
        measure(peer, warmUp, [&] { return storeRoundTrip(*requester.store); });
        measure(bare, warmUp, [&] { return bareRoundTrip(*bare.port, request); });
        measure(qt, warmUp, [&] { return qtRoundTrip(*qt.port, request); });
    });
    int failures = 0;
    if (!finishRounds(kinds, failures))
        return 1;

    std::printf("event dispatcher: %s\n", QAbstractEventDispatcher::instance()->metaObject()->className());
    for (const Kind *kind : kinds)
        std::printf("%-64s median %.1f us (%zu rounds)\n", kind->label, kind->median(), kind->wallMicros.size());
    std::printf("ratio %.2fx (goal 1.3x); failed round trips: %d\n", peer.median() / bare.median(), failures);
    std::printf("Qt alone against bare %.2fx; the peer link against Qt alone %.2fx\n", qt.median() / bare.median(),
                peer.median() / qt.median());
    std::printf("mean CPU per round, requesting + answering side:");
    for (const Kind *kind : kinds)
        std::printf("%s %.1f + %.1f us",
                    kind == &peer   ? " peer link"
                    : kind == &bare ? ", bare"
                                    : ", Qt alone",
                    kind->perRound(kind->requesterCpuMicros), kind->perRound(kind->responderCpuMicros));
    std::printf("\n");
    return 0;
}
