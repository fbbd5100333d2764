#pragma once

#include "platform/ClassicBluetooth.h"
#include "core/Clock.h"

#include <QByteArray>
#include <QStringList>

#include <functional>

namespace pellow {

// The worker's three streams.
struct WorkerStreams {
    std::function<QByteArray()> readInput; // to end of file
    std::function<void(const QByteArray &)> writeOutput;
    std::function<void(const QByteArray &)> writeError;
};

// The body of worker mode: checks the command line and the address, then
// performs one command on the classic Bluetooth stack and returns the exit
// status. Texts go to the streams; nothing is logged.
class BluetoothWorker {
public:
    // Blocks the calling thread for that long.
    using Pause = std::function<void(Clock::Seconds)>;

    // The client stops a connect after 12 s and an unregister after 8 s; the
    // worker ends on its own a little before.
    static constexpr Clock::Seconds kConnectBudget{11.0};
    static constexpr Clock::Seconds kUnregisterBudget{7.0};
    // The part of a connect's budget a search for an unknown device may use.
    static constexpr Clock::Seconds kSearchTime{6.0};
    static constexpr int kConnectAttempts = 5;
    static constexpr Clock::Seconds kPauseAfterFailedAttempt{1.0};

    BluetoothWorker(ClassicBluetooth &bluetooth, Clock &clock, Pause pause, WorkerStreams streams);

    int run(const QStringList &arguments);

    int listPairedDevices();
    int connectDevice(const ClassicBluetooth::Device &device);
    int unregisterDevice(const ClassicBluetooth::Device &device);

private:
    void printLine(const QString &line);
    int fail(const char *text, int status);
    Clock::Seconds remaining() const;

    ClassicBluetooth &bluetooth_;
    Clock &clock_;
    Pause pause_;
    WorkerStreams streams_;
    Clock::Seconds deadline_{0};
};

} // namespace pellow
