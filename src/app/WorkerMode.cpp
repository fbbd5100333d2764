#include "app/WorkerMode.h"

#include "bluetooth/BluetoothWorker.h"
#include "platform/linux/bluez/SdBusClassicBluetooth.h"

#include <cerrno>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace pellow {

namespace {

class SteadyClock final : public MonotonicClock {
public:
    Seconds monotonicNow() const override { return std::chrono::steady_clock::now().time_since_epoch(); }
};

std::string readStandardInput()
{
    std::string input;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0)
            input.append(buffer, static_cast<size_t>(n));
        else if (n == 0 || errno != EINTR)
            return input;
    }
}

// Each line goes out at once: a worker stopped at its time limit has still said how far it got.
void writeTo(std::FILE *stream, std::string_view bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stream);
    std::fflush(stream);
}

} // namespace

int runWorker(const std::vector<std::string> &arguments)
{
    const SteadyClock clock;
    bluez::SdBusClassicBluetooth bluetooth;
    // Plain sleeps: the agent is answered while a call waits for BlueZ, not in between.
    auto pause = [](MonotonicClock::Seconds time) { std::this_thread::sleep_for(time); };
    WorkerStreams streams{readStandardInput, [](std::string_view b) { writeTo(stdout, b); },
                          [](std::string_view b) { writeTo(stderr, b); }};
    return BluetoothWorker(bluetooth, clock, pause, streams).run(arguments);
}

} // namespace pellow
