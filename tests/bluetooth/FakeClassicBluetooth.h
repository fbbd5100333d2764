/*
 * Plays the Bluetooth stack from public fields that a test fills in beforehand, and records what
 * it was asked so that the test can check it afterwards. Only openConnection moves the shared
 * virtual clock, by the scripted length of the attempt. An attempt that connects also sets
 * connected, so later isConnected calls answer true.
 */
#pragma once

#include "core/VirtualClock.h"
#include "platform/ClassicBluetooth.h"

#include <QMap>
#include <QStringList>

#include <deque>
#include <vector>

namespace pellow::test {

// A scripted Bluetooth stack on the virtual clock: each call may take virtual time.
class FakeClassicBluetooth final : public ClassicBluetooth {
public:
    // The defaults describe an attempt that returns code 0 and still makes no link; a script has
    // to set connects for that.
    struct Attempt {
        qint32 code = 0;
        bool connects = false;
        RefusedInput refused = RefusedInput::none;
        Clock::Seconds takes{0.1};
    };

    explicit FakeClassicBluetooth(VirtualClock &clock) : clock_(clock) {}

    Power powerState = Power::on;
    std::vector<PairedDevice> paired;
    QStringList known;      // addresses found without a search
    QStringList searchable; // addresses found only by a search
    bool connected = false;
    std::int8_t signal = -60;
    std::deque<Attempt> attempts;
    Removal removal = Removal::removed;

    // What the worker asked for.
    QStringList calls;
    QString lookedUp;
    // Starts at -1 so that a lookup with a search time of zero differs from no lookup.
    Clock::Seconds searchTime{-1};
    QList<Clock::Seconds> attemptLimits;

    Power power() override
    {
        calls << QStringLiteral("power");
        return powerState;
    }
    std::vector<PairedDevice> pairedDevices() override
    {
        calls << QStringLiteral("pairedDevices");
        return paired;
    }
    std::optional<Device> deviceWithAddress(const std::string &text, Clock::Seconds search) override
    {
        calls << QStringLiteral("deviceWithAddress");
        const QString address = QString::fromStdString(text);
        lookedUp = address;
        searchTime = search;
        // With a search time of 0 an address listed only in searchable is not found. The
        // comparison is exact, letter case included.
        if (known.contains(address) || (search > Clock::Seconds(0) && searchable.contains(address)))
            return Device{text};
        return std::nullopt;
    }
    // Unlike the calls that act, this and rssi leave no entry in calls.
    bool isConnected(const Device &) override { return connected; }
    std::int8_t rssi(const Device &) override { return signal; }
    ConnectionAttempt openConnection(const Device &, Clock::Seconds timeLimit) override
    {
        calls << QStringLiteral("openConnection");
        attemptLimits << timeLimit;
        // Copied because pop_front destroys the front element. Once the script has run out, each
        // further call gets a default Attempt.
        const Attempt attempt = attempts.empty() ? Attempt{} : attempts.front();
        if (!attempts.empty())
            attempts.pop_front();
        clock_.advance(attempt.takes);
        // An attempt that does not connect leaves an existing link up.
        connected = connected || attempt.connects;
        return {attempt.code, attempt.refused};
    }
    Removal removePairing(const Device &, Clock::Seconds) override
    {
        calls << QStringLiteral("removePairing");
        return removal;
    }

private:
    VirtualClock &clock_;
};

} // namespace pellow::test
