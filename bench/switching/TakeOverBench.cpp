// What a take-over costs Pellow beyond the waits it is meant to make.
//
// Real: the device manager on the real managed device store, which runs the
// real pellow executable as a connect worker per device, one after another,
// against the BlueZ mock (every device paired and answering at once); the peer
// answers PLEASE_RELEASE at once. Qt clock, real event loop and timers.
//
// A take-over publishes "Connected!" at the first progress poll that finds the
// devices connected; the polls are due 0.25 s, 0.50 s, ... after the connects
// were queued. The one wait taken out is the idle part of that poll interval:
// from the moment the main thread knows the last device is connected to the
// moment the poll is due. What is left is everything from the request to the
// last device connected (the peer exchange, queueing, each worker's spawn, its
// BlueZ calls and exit, the client's reaping, the hand-off to the main thread)
// plus how late the poll and the finish come after their due time:
//   cost = lastConnected + (published - pollDue)
//
// Engine alone: the same flow with stand-ins of the store and the peer on a
// virtual clock, so every wait and all Bluetooth work are skipped.
#include "FakeDeviceStore.h"
#include "FakePeerLink.h"

#include "bluetooth/BluetoothPeripheralStore.h"
#include "bluetooth/BluetoothWorkerClient.h"
#include "bluetooth/ChildProcess.h"
#include "core/Preferences.h"
#include "core/QtClock.h"
#include "core/VirtualClock.h"
#include "platform/DisplayWaker.h"
#include "platform/SystemEvents.h"
#include "switching/DeviceManager.h"
#include "switching/Notifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace pellow;
using namespace std::chrono;

namespace {

constexpr double kPollInterval = 0.25; // seconds

class SilentNotifier final : public Notifier {
public:
    void notifyDevicesMovedHere() override {}
    void notifySomeDevicesMovedHere() override {}
    void notifyDevicesMovedToOtherMac() override {}
};

class SilentDisplayWaker final : public DisplayWaker {
public:
    void wakeDisplay() override {}
};

// The devices the mock has paired (bench/mock-bluez.sh).
const QStringList kDevices = {"AA:BB:CC:DD:EE:01", "AA:BB:CC:DD:EE:02", "AA:BB:CC:DD:EE:03"};

struct Figures {
    double median, p90, max;
};

Figures figures(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 9 / 10], samples.back()};
}

double median(const std::vector<double> &samples)
{
    return figures(samples).median;
}

double millisecondsSince(steady_clock::time_point start)
{
    return duration<double, std::milli>(steady_clock::now() - start).count();
}

void runEventLoopFor(int milliseconds)
{
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

// A device manager with these managed devices over the real store and workers.
struct RealTakeOver {
    RealTakeOver(Clock &clock, const QString &pellow, const QStringList &devices)
        : devices(devices), prefs(dir.filePath("preferences.json")), client(pellow), peer(clock)
    {
        registerDefaults(prefs);
        prefs.setValue(PreferenceKeys::autoConnect, false); // no launch take-over in the way
        prefs.setValue(PreferenceKeys::managedDeviceAddresses, devices);
        store = std::make_unique<BluetoothPeripheralStore>(prefs, client, clock);
        peer.answerTime = Clock::Seconds(0);
        peer.setPeer(true);
        manager = std::make_unique<DeviceManager>(prefs, *store, peer, notifier, waker, events, clock);
    }

    // One take-over from every device disconnected; false unless it ends in "Connected!".
    bool run()
    {
        for (const QString &id : devices) {
            QDBusConnection::systemBus().call(
                QDBusMessage::createMethodCall("org.bluez", "/", "org.bluez.Mock", "DisconnectDevice")
                << QStringLiteral("hci0") << id);
            store->markDisconnected(id);
        }
        double asked = -1, queued = -1, connected = -1, published = -1;
        QEventLoop loop;
        const auto start = steady_clock::now();
        const auto texts = QObject::connect(manager.get(), &DeviceManager::lastResultChanged, [&](const QString &text) {
            if (text == "Asking peer to release...")
                asked = millisecondsSince(start);
            else if (text == "Connecting..." && asked >= 0 && queued < 0)
                queued = millisecondsSince(start);
            else if (!manager->isSwitching())
                loop.quit();
            if (text == "Connected!")
                published = millisecondsSince(start);
        });
        const auto flags = QObject::connect(store.get(), &BluetoothPeripheralStore::peripheralsChanged, [&] {
            if (connected < 0 && store->connectionStatus() == ConnectionStatus::allConnected)
                connected = millisecondsSince(start);
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        manager->connect(false);
        loop.exec();
        QObject::disconnect(texts);
        QObject::disconnect(flags);
        // The take-over's own finish 0.5 s after the last worker is inert; let it pass.
        runEventLoopFor(600);
        if (published < 0 || connected < 0 || queued < 0)
            return false;

        const double poll = std::max(1.0, std::ceil((connected - queued) / (kPollInterval * 1000)));
        const double pollDue = queued + poll * kPollInterval * 1000;
        costs.push_back(connected + (published - pollDue));
        workers.push_back(connected - queued);
        lateness.push_back(published - pollDue);
        return true;
    }

    QStringList devices;
    QTemporaryDir dir;
    Preferences prefs;
    BluetoothWorkerClient client;
    std::unique_ptr<BluetoothPeripheralStore> store;
    test::FakePeerLink peer;
    SilentNotifier notifier;
    SilentDisplayWaker waker;
    SystemEvents events;
    std::unique_ptr<DeviceManager> manager;
    std::vector<double> costs, workers, lateness;
    int failures = 0;
};

// The floor of the worker runs: as many spawns of a process that does nothing.
double spawnTrue(int count)
{
    const auto start = steady_clock::now();
    for (int i = 0; i < count; ++i) {
        auto started = ChildProcess::start("/bin/true", {}, QByteArray());
        if (auto *child = std::get_if<std::unique_ptr<ChildProcess>>(&started))
            (*child)->waitForExit(steady_clock::now() + seconds(5));
    }
    return millisecondsSince(start);
}

bool realRuns(const QString &pellow, int runs)
{
    QObject context;
    QtClock clock(&context);
    RealTakeOver one(clock, pellow, kDevices.mid(0, 1));
    RealTakeOver three(clock, pellow, kDevices);
    std::vector<double> trueOnce, trueThrice;
    runEventLoopFor(100); // the stores' first load settles
    // Interleaved, so that drift hits both alike.
    for (int i = 0; i < runs; ++i) {
        for (RealTakeOver *bench : {&one, &three})
            if (!bench->run())
                ++bench->failures;
        trueOnce.push_back(spawnTrue(1));
        trueThrice.push_back(spawnTrue(3));
    }
    for (const RealTakeOver *bench : {&one, &three}) {
        const qsizetype n = bench->devices.size();
        if (bench->costs.empty()) {
            std::printf("  %lld device(s): every take-over failed\n", static_cast<long long>(n));
            return false;
        }
        const Figures f = figures(bench->costs);
        std::printf(
            "  %lld device%s  cost median %7.2f ms  p90 %7.2f ms  max %7.2f ms   (workers %6.2f ms, "
            "poll and finish late by %5.2f ms; %d runs",
            static_cast<long long>(n), n == 1 ? ": " : "s:", f.median, f.p90, f.max, median(bench->workers),
            median(bench->lateness), runs);
        if (bench->failures)
            std::printf(", %d failed", bench->failures);
        std::printf(")\n");
    }
    std::printf("  anchor: spawn and reap /bin/true once %6.2f ms, three times %6.2f ms\n", median(trueOnce),
                median(trueThrice));
    return true;
}

// One device manager with three managed devices and a peer that answer at once.
struct EngineBench {
    explicit EngineBench(Clock &clock) : prefs(dir.filePath("preferences.json")), store(clock), peer(clock)
    {
        registerDefaults(prefs);
        prefs.setValue(PreferenceKeys::autoConnect, false);
        for (const QString &id : kDevices)
            store.addDevice(id);
        store.workerTime = Clock::Seconds(0);
        peer.answerTime = Clock::Seconds(0);
        peer.setPeer(true);
        manager = std::make_unique<DeviceManager>(prefs, store, peer, notifier, waker, events, clock);
    }

    QTemporaryDir dir;
    Preferences prefs;
    test::FakeDeviceStore store;
    test::FakePeerLink peer;
    SilentNotifier notifier;
    SilentDisplayWaker waker;
    SystemEvents events;
    std::unique_ptr<DeviceManager> manager;
};

bool engineRuns(int runs)
{
    VirtualClock clock;
    EngineBench bench(clock);
    clock.advance(Clock::Seconds(3));
    std::vector<double> takeOvers;
    for (int i = 0; i < runs; ++i) {
        for (const QString &id : kDevices)
            bench.store.setConnected(id, false);
        const auto start = steady_clock::now();
        bench.manager->connect(false);
        clock.advance(Clock::Seconds(10));
        takeOvers.push_back(millisecondsSince(start));
        if (bench.manager->lastResult() != "Connected!")
            return false;
    }
    const Figures f = figures(takeOvers);
    std::printf(
        "  engine alone, 3 devices (stand-ins, virtual clock): median %6.3f ms  p90 %6.3f ms  max %6.3f ms  "
        "(%d runs)\n",
        f.median, f.p90, f.max, runs);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s PELLOW_EXECUTABLE [RUNS]\n", argv[0]);
        return 64;
    }
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 15;
    std::printf(
        "What a take-over costs Pellow beyond the waits it is meant to make (real store and workers, "
        "peer and mock BlueZ answering at once); goal: at most 20 ms for 3 devices\n");
    if (!realRuns(QString::fromLocal8Bit(argv[1]), runs) || !engineRuns(2000)) {
        std::fprintf(stderr, "take-over did not end as expected\n");
        return 1;
    }
    return 0;
}
