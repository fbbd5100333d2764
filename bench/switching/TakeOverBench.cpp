// What Pellow itself adds to a take-over, beyond the waits it is meant to make
// and the Bluetooth work: the store and the peer answer at once.
//
// 1. Virtual clock: every wait is skipped, so the wall time of one whole
//    take-over (PLEASE_RELEASE, three connects, polls, finish, CONNECTED) is
//    the engine's own work on the main thread.
// 2. Qt clock: a real event loop with real timers; the take-over ends at the
//    first progress poll, so its wall time minus that 0.25 s wait is what the
//    engine and the event loop add before the user sees "Connected!".
#include "FakeDeviceStore.h"
#include "FakePeerLink.h"

#include "switching/Notifier.h"
#include "core/Preferences.h"
#include "core/QtClock.h"
#include "core/VirtualClock.h"
#include "platform/DisplayWaker.h"
#include "platform/SystemEvents.h"
#include "switching/DeviceManager.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using namespace pellow;
using namespace std::chrono;

namespace {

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

const QStringList kDevices = {"AA:BB:CC:00:00:01", "AA:BB:CC:00:00:02", "AA:BB:CC:00:00:03"};

// One device manager with three managed devices and a peer that answers at once.
struct Bench {
    explicit Bench(Clock &clock) : prefs(dir.filePath("preferences.json")), store(clock), peer(clock)
    {
        registerDefaults(prefs);
        prefs.setValue(PreferenceKeys::autoConnect, false); // no launch take-over in the way
        for (const QString &id : kDevices)
            store.addDevice(id);
        store.workerTime = Clock::Seconds(0);
        peer.answerTime = Clock::Seconds(0);
        peer.setPeer(true);
        manager = std::make_unique<DeviceManager>(prefs, store, peer, notifier, waker, events, clock);
    }

    void disconnectAll()
    {
        for (const QString &id : kDevices)
            store.setConnected(id, false);
        store.operations.clear();
        peer.sent.clear();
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

struct Figures {
    double median, p90, max;
};

Figures figures(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 9 / 10], samples.back()};
}

void print(const char *what, const Figures &f, int runs)
{
    std::printf("%-52s median %8.3f ms   p90 %8.3f ms   max %8.3f ms   (%d runs)\n", what, f.median, f.p90, f.max,
                runs);
}

double millisecondsSince(steady_clock::time_point start)
{
    return duration<double, std::milli>(steady_clock::now() - start).count();
}

bool virtualClockRuns(int runs)
{
    VirtualClock clock;
    Bench bench(clock);
    clock.advance(Clock::Seconds(3));
    std::vector<double> takeOvers, releases;
    for (int i = 0; i < runs; ++i) {
        bench.disconnectAll();
        auto start = steady_clock::now();
        bench.manager->connect(false);
        clock.advance(Clock::Seconds(10));
        takeOvers.push_back(millisecondsSince(start));
        if (bench.manager->lastResult() != "Connected!" || bench.peer.sent.size() != 2)
            return false;

        start = steady_clock::now();
        bench.manager->release();
        clock.advance(Clock::Seconds(1));
        releases.push_back(millisecondsSince(start));
        if (bench.manager->lastResult() != "Released. Pair on other Mac")
            return false;
    }
    print("virtual clock: engine work per take-over", figures(takeOvers), runs);
    print("virtual clock: engine work per release", figures(releases), runs);
    return true;
}

bool qtClockRuns(int runs)
{
    QObject context;
    QtClock clock(&context);
    Bench bench(clock);
    constexpr double pollWaitMs = 250;
    std::vector<double> added;
    for (int i = 0; i < runs; ++i) {
        bench.disconnectAll();
        QEventLoop loop;
        const auto connection =
            QObject::connect(bench.manager.get(), &DeviceManager::lastResultChanged, &loop, [&](const QString &text) {
                if (text == "Connected!")
                    loop.quit();
            });
        const auto start = steady_clock::now();
        bench.manager->connect(false);
        loop.exec();
        added.push_back(millisecondsSince(start) - pollWaitMs);
        QObject::disconnect(connection);

        // Let the take-over's inert finish pass, then give the devices back.
        bench.manager->release();
        QEventLoop settle;
        QTimer::singleShot(600, &settle, &QEventLoop::quit);
        settle.exec();
        if (bench.manager->lastResult() != "Released. Pair on other Mac")
            return false;
    }
    print("Qt clock: take-over wall time minus the 0.25 s poll", figures(added), runs);
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::printf("Time Pellow adds to a take-over (3 devices, peer and Bluetooth answering at once); goal: at most "
                "20 ms\n");
    if (!virtualClockRuns(2000) || !qtClockRuns(15)) {
        std::fprintf(stderr, "take-over did not end as expected\n");
        return 1;
    }
    return 0;
}
