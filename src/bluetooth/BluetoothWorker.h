#pragma once

#include "core/MonotonicClock.h"
#include "platform/ClassicBluetooth.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pellow {

// The worker's three streams.
struct WorkerStreams {
    std::function<std::string()> readInput; // to end of file
    std::function<void(std::string_view)> writeOutput;
    std::function<void(std::string_view)> writeError;
};

// The body of worker mode: checks the command line and the address, then
// performs one command on the classic Bluetooth stack and returns the exit
// status. Texts go to the streams; nothing is logged. Plain C++: the worker
// process links no Qt.
class BluetoothWorker {
public:
    using Seconds = MonotonicClock::Seconds;
    // Blocks the calling thread for that long.
    using Pause = std::function<void(Seconds)>;

    // The client stops a connect after 12 s and an unregister after 8 s; the
    // worker ends on its own a little before.
    static constexpr Seconds kConnectBudget{11.0};
    static constexpr Seconds kUnregisterBudget{7.0};
    // The part of a connect's budget a search for an unknown device may use.
    static constexpr Seconds kSearchTime{6.0};
    static constexpr int kConnectAttempts = 5;
    static constexpr Seconds kPauseAfterFailedAttempt{1.0};

    BluetoothWorker(ClassicBluetooth &bluetooth, const MonotonicClock &clock, Pause pause, WorkerStreams streams);

    int run(const std::vector<std::string> &arguments);

    int listPairedDevices();
    int connectDevice(const ClassicBluetooth::Device &device);
    int unregisterDevice(const ClassicBluetooth::Device &device);

private:
    void printLine(std::string_view line);
    int fail(const char *text, int status);
    Seconds remaining() const;

    ClassicBluetooth &bluetooth_;
    const MonotonicClock &clock_;
    Pause pause_;
    WorkerStreams streams_;
    Seconds deadline_{0};
};

} // namespace pellow
