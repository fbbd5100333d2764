#include "WorkerMode.h"

#include "bluetooth/BluetoothWorker.h"
#include "core/QtClock.h"
#include "platform/linux/bluez/BluezClassicBluetooth.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace pellow {

namespace {

QByteArray readStandardInput()
{
    QByteArray input;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0)
            input.append(buffer, n);
        else if (n == 0 || errno != EINTR)
            return input;
    }
}

// Each line goes out at once: a worker stopped at its time limit has still said how far it got.
void writeTo(std::FILE *stream, const QByteArray &bytes)
{
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Standard error belongs to the protocol: Qt's own warnings must not reach it.
void dropQtMessage(QtMsgType, const QMessageLogContext &, const QString &) {}

} // namespace

int runWorker(const QStringList &arguments)
{
    qInstallMessageHandler(dropQtMessage);
    // QtDBus needs an application object and an event loop for the agent's calls.
    static int argc = 1;
    static char name[] = "pellow";
    static char *argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    QtClock clock(&app);
    bluez::BluezClassicBluetooth bluetooth;
    auto pause = [](Clock::Seconds time) {
        QEventLoop loop;
        QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(time), &loop, &QEventLoop::quit);
        loop.exec();
    };
    WorkerStreams streams{readStandardInput, [](const QByteArray &b) { writeTo(stdout, b); },
                          [](const QByteArray &b) { writeTo(stderr, b); }};
    return BluetoothWorker(bluetooth, clock, pause, streams).run(arguments);
}

} // namespace pellow
