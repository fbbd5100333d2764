// Median round trip of a HEALTH_CHECK between two NetworkDeviceStores over
// loopback TCP, against a bare POSIX connect-send-receive of the same bytes.
// The answering store runs in a child process (this program with
// --responder), as the bare server runs on a thread of its own: each side
// has its own CPU, as two computers would.
#include "BareTcpRoundTrip.h"
#include "FakeServiceDiscovery.h"
#include "app/Preferences.h"
#include "core/QtClock.h"
#include "peer/NetworkDeviceStore.h"
#include "platform/ComputerName.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLoggingCategory>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace pellow;

namespace {

constexpr int kRounds = 400;
constexpr int kWarmUp = 20;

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

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// One request's round trip in microseconds, or a negative value when it failed.
double storeRoundTrip(NetworkDeviceStore &store)
{
    QEventLoop loop;
    bool success = false;
    QElapsedTimer timer;
    timer.start();
    store.sendCommand(DeviceCommand::healthCheck, [&](bool ok) {
        success = ok;
        loop.quit();
    });
    if (store.isOutboundCommandInFlight())
        loop.exec();
    const double micros = double(timer.nsecsElapsed()) / 1000.0;
    return success ? micros : -1;
}

} // namespace

// The answering side: prints its listener port, then serves until killed.
int runResponder(QCoreApplication &app)
{
    QtClock clock(&app);
    Names names;
    Side responder(clock, names, "BBBBBB11222233334444555566667777");
    const QDateTime now = clock.wallNow();
    responder.store->setPeer({"AAAAAA11222233334444555566667777", "A", "127.0.0.1", 1, now, true, now});
    std::printf("%u\n", unsigned(responder.port()));
    std::fflush(stdout);
    return app.exec();
}

std::optional<quint16> startResponder(QProcess &process)
{
    process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--responder")});
    if (!process.waitForStarted(5000) || !process.waitForReadyRead(10000))
        return std::nullopt;
    bool ok = false;
    const quint16 port = process.readLine().trimmed().toUShort(&ok);
    return ok ? std::optional(port) : std::nullopt;
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Log lines would measure the terminal, not the link.
    QLoggingCategory::setFilterRules(QStringLiteral("quendal.pellow.app.macos.*=false"));
    if (argc > 1 && std::strcmp(argv[1], "--responder") == 0)
        return runResponder(app);

    QProcess responder;
    const std::optional<quint16> responderPort = startResponder(responder);
    if (!responderPort) {
        std::printf("peer link: the responder did not start\n");
        return 1;
    }
    QtClock clock(&app);
    Names names;
    Side requester(clock, names, "AAAAAA11222233334444555566667777");
    const QDateTime now = clock.wallNow();
    requester.store->setPeer({"BBBBBB11222233334444555566667777", "B", "127.0.0.1", *responderPort, now, true, now});

    std::vector<double> peer;
    int failures = 0;
    for (int i = 0; i < kRounds + kWarmUp; ++i) {
        const double micros = storeRoundTrip(*requester.store);
        if (micros < 0)
            ++failures;
        else if (i >= kWarmUp)
            peer.push_back(micros);
    }
    responder.kill();
    responder.waitForFinished(5000);

    BareTcpRoundTrip bare(QByteArray("OP_SUCCESS\0", 11));
    const QByteArray request("HEALTH_CHECK\0", 13);
    std::vector<double> floor;
    for (int i = 0; i < kRounds + kWarmUp; ++i) {
        QElapsedTimer timer;
        timer.start();
        const bool ok = bare.roundTrip(request);
        if (!ok)
            ++failures;
        else if (i >= kWarmUp)
            floor.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }

    if (peer.empty() || floor.empty()) {
        std::printf("peer link: no successful round trip (%d failures)\n", failures);
        return 1;
    }
    const double peerMedian = median(peer);
    const double floorMedian = median(floor);
    std::printf("HEALTH_CHECK round trip, two NetworkDeviceStores over loopback: median %.1f us (%zu rounds)\n",
                peerMedian, peer.size());
    std::printf("bare C++ TCP connect-send-receive, same bytes:                  median %.1f us (%zu rounds)\n",
                floorMedian, floor.size());
    std::printf("ratio %.2fx (goal 1.5x); failed round trips: %d\n", peerMedian / floorMedian, failures);
    return 0;
}
