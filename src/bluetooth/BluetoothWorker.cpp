/*
 * Carries out one command in the worker process and turns its outcome into an exit status. A
 * listing branches off early; a connect or unregister first sets deadline_, then reads the
 * address, checks the power and looks up the device. The time given to the search, the connection
 * attempts and the removal is taken from what is left until that deadline, so run must come before
 * connectDevice and unregisterDevice. Progress goes to standard output, reasons for failure to
 * standard error.
 */
#include "bluetooth/BluetoothWorker.h"

#include "bluetooth/WorkerProtocol.h"
#include "core/Utf8Text.h"

#include <algorithm>

namespace pellow {

namespace {

const char kUnknownDevice[] = "Unknown Device";
// What a decoder drops from the front of UTF-8 input.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

const char *refusalLine(ClassicBluetooth::RefusedInput input)
{
    switch (input) {
    case ClassicBluetooth::RefusedInput::pinCode:
        return "Pairing needs a PIN code, which Pellow cannot enter; pair the device once in the system's Bluetooth "
               "settings";
    case ClassicBluetooth::RefusedInput::passkey:
        return "Pairing needs a passkey, which Pellow cannot enter; pair the device once in the system's Bluetooth "
               "settings";
    case ClassicBluetooth::RefusedInput::none:
        break;
    }
    return "";
}

// The address from standard input; empty when it is not UTF-8 or only white space.
std::string decodeAddress(std::string_view bytes)
{
    if (!utf8::isValid(bytes))
        return {};
    // The mark is dropped before trimming, because white space behind it would otherwise not be at
    // the front.
    if (bytes.starts_with(kByteOrderMark))
        bytes.remove_prefix(kByteOrderMark.size());
    return std::string(utf8::trimmed(bytes));
}

} // namespace

BluetoothWorker::BluetoothWorker(ClassicBluetooth &bluetooth, const MonotonicClock &clock, Pause pause,
                                 WorkerStreams streams)
    : bluetooth_(bluetooth), clock_(clock), pause_(std::move(pause)), streams_(std::move(streams))
{
}

int BluetoothWorker::run(const std::vector<std::string> &arguments)
{
    // The count is tested first, so front() is not called on an empty list; extra arguments are
    // refused as well.
    const std::optional<BluetoothWorkerCommand> command =
        arguments.size() == 1 ? parseCommand(arguments.front()) : std::nullopt;
    if (!command)
        return fail("Invalid Bluetooth worker arguments\n", WorkerStatus::usage);
    // A listing needs no address, so it returns before standard input is read and sets no
    // deadline.
    if (*command == BluetoothWorkerCommand::listPaired)
        return listPairedDevices();

    const bool connect = *command == BluetoothWorkerCommand::connect;
    // The clock starts before the address is read, so time spent waiting for input counts against
    // the budget.
    deadline_ = clock_.monotonicNow() + (connect ? kConnectBudget : kUnregisterBudget);

    const std::string address = decodeAddress(streams_.readInput());
    if (address.empty())
        return fail("Missing Bluetooth device address\n", WorkerStatus::usage);

    // All three failures share one status; only the text on standard error tells them apart.
    switch (bluetooth_.power()) {
    case ClassicBluetooth::Power::on:
        break;
    case ClassicBluetooth::Power::off:
        return fail("Bluetooth is off\n", WorkerStatus::unavailable);
    case ClassicBluetooth::Power::noAdapter:
        return fail("No Bluetooth adapter\n", WorkerStatus::unavailable);
    case ClassicBluetooth::Power::serviceUnavailable:
        return fail("Bluetooth service unavailable\n", WorkerStatus::unavailable);
    }

    // Only a connect searches: a device whose pairing was removed is unknown
    // to the system until it is seen again.
    const Seconds searchTime = connect ? std::min(kSearchTime, remaining()) : Seconds(0);
    // With 10.5 s left, a search may take the full 6 s and leaves about 4.5 s for the attempts;
    // with 4 s left it gets 4 s.
    const std::optional<ClassicBluetooth::Device> device = bluetooth_.deviceWithAddress(address, searchTime);
    if (!device)
        return fail("Device not found\n", WorkerStatus::notFound);

    return connect ? connectDevice(*device) : unregisterDevice(*device);
}

int BluetoothWorker::listPairedDevices()
{
    std::vector<PairedDevicePayload> payload;
    for (const ClassicBluetooth::PairedDevice &device : bluetooth_.pairedDevices()) {
        const std::string_view address = utf8::trimmed(device.address);
        // An entry without an address could not be named in a later command, so it is left out;
        // one without a name is kept under a substitute.
        if (address.empty())
            continue;
        const std::string_view name = utf8::trimmed(device.name);
        payload.push_back(
            {std::string(address), std::string(name.empty() ? kUnknownDevice : name), device.isConnected});
    }
    // The list is encoded whole before anything is written, so standard output holds either the
    // complete JSON or nothing.
    const std::optional<std::string> json = encodePairedDevices(payload);
    if (!json)
        return fail("Could not encode paired devices\n", WorkerStatus::dataError);
    streams_.writeOutput(*json);
    return WorkerStatus::success;
}

int BluetoothWorker::connectDevice(const ClassicBluetooth::Device &device)
{
    if (bluetooth_.isConnected(device)) {
        printLine("Already connected");
        return WorkerStatus::success;
    }
    // A missing signal reading only adds a line to the output and does not end the command. The
    // state is then asked again, as the link may have come up since the first look.
    if (bluetooth_.rssi(device) == ClassicBluetooth::kRssiUnavailable)
        printLine("Not in range yet");
    if (bluetooth_.isConnected(device)) {
        printLine("Connected");
        return WorkerStatus::success;
    }
    for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
        // Out of time: end as a failed connect before the client stops us.
        if (remaining() <= Seconds(0))
            break;
        // Each attempt may use all the time that is left, so a slow one can mean that fewer than
        // kConnectAttempts are made.
        const ClassicBluetooth::ConnectionAttempt result = bluetooth_.openConnection(device, remaining());
        // Success is judged by the device's state; the result code is only printed.
        const bool connected = bluetooth_.isConnected(device);
        if (result.refusedInput != ClassicBluetooth::RefusedInput::none)
            printLine(refusalLine(result.refusedInput));
        printLine("Attempt " + std::to_string(attempt) + ": openConnection=" + std::to_string(result.resultCode) +
                  ", connected=" + (connected ? "true" : "false"));
        if (connected)
            return WorkerStatus::success;
        pause_(kPauseAfterFailedAttempt);
        if (attempt == kConnectAttempts)
            break;
        // The link may come up during the pause, which makes another attempt needless.
        if (bluetooth_.isConnected(device)) {
            printLine("Connected");
            return WorkerStatus::success;
        }
    }
    return fail("Connect failed\n", WorkerStatus::connectFailed);
}

int BluetoothWorker::unregisterDevice(const ClassicBluetooth::Device &device)
{
    // After the deadline remaining() is negative; the removal is still tried, with a time of zero.
    switch (bluetooth_.removePairing(device, std::max(remaining(), Seconds(0)))) {
    case ClassicBluetooth::Removal::removed:
        printLine("Removed pairing");
        return WorkerStatus::success;
    // This status differs from a failed removal because the device store takes a missing device as
    // successfully unregistered.
    case ClassicBluetooth::Removal::deviceGone:
        return fail("Device not found\n", WorkerStatus::notFound);
    case ClassicBluetooth::Removal::unavailable:
        return fail("Remove selector unavailable\n", WorkerStatus::software);
    case ClassicBluetooth::Removal::failed:
        break;
    }
    return fail("Could not remove pairing\n", WorkerStatus::software);
}

void BluetoothWorker::printLine(std::string_view line)
{
    std::string text(line);
    text += '\n';
    streams_.writeOutput(text);
}

// Returns the status it was given, so callers can report and leave in one statement. Unlike in
// printLine, the text must bring its own line break.
int BluetoothWorker::fail(const char *text, int status)
{
    streams_.writeError(text);
    return status;
}

// Negative once the deadline has passed: connectDevice tests for that, unregisterDevice raises it
// to zero.
MonotonicClock::Seconds BluetoothWorker::remaining() const
{
    return deadline_ - clock_.monotonicNow();
}

} // namespace pellow
