#include "BluetoothWorker.h"

#include "WorkerProtocol.h"

#include <QStringDecoder>

#include <algorithm>

namespace pellow {

namespace {

const char kUnknownDevice[] = "Unknown Device";

QString refusalLine(ClassicBluetooth::RefusedInput input)
{
    switch (input) {
    case ClassicBluetooth::RefusedInput::pinCode:
        return QStringLiteral("Pairing needs a PIN code, which Pellow cannot enter; pair the device once in the system's Bluetooth settings");
    case ClassicBluetooth::RefusedInput::passkey:
        return QStringLiteral("Pairing needs a passkey, which Pellow cannot enter; pair the device once in the system's Bluetooth settings");
    case ClassicBluetooth::RefusedInput::none:
        break;
    }
    return {};
}

// The address from standard input; empty when it is not UTF-8 or only white space.
QString decodeAddress(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        return {};
    return text.trimmed();
}

} // namespace

BluetoothWorker::BluetoothWorker(ClassicBluetooth &bluetooth, Clock &clock, Pause pause, WorkerStreams streams)
    : bluetooth_(bluetooth), clock_(clock), pause_(std::move(pause)), streams_(std::move(streams))
{
}

int BluetoothWorker::run(const QStringList &arguments)
{
    const std::optional<BluetoothWorkerCommand> command =
        arguments.size() == 1 ? parseCommand(arguments.first()) : std::nullopt;
    if (!command)
        return fail("Invalid Bluetooth worker arguments\n", WorkerStatus::usage);
    if (*command == BluetoothWorkerCommand::listPaired)
        return listPairedDevices();

    const bool connect = *command == BluetoothWorkerCommand::connect;
    deadline_ = clock_.monotonicNow() + (connect ? kConnectBudget : kUnregisterBudget);

    const QString address = decodeAddress(streams_.readInput());
    if (address.isEmpty())
        return fail("Missing Bluetooth device address\n", WorkerStatus::usage);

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
    const Clock::Seconds searchTime = connect ? std::min(kSearchTime, remaining()) : Clock::Seconds(0);
    const std::optional<ClassicBluetooth::Device> device = bluetooth_.deviceWithAddress(address, searchTime);
    if (!device)
        return fail("Device not found\n", WorkerStatus::notFound);

    return connect ? connectDevice(*device) : unregisterDevice(*device);
}

int BluetoothWorker::listPairedDevices()
{
    QList<PairedDevicePayload> payload;
    for (const ClassicBluetooth::PairedDevice &device : bluetooth_.pairedDevices()) {
        const QString address = device.address.trimmed();
        if (address.isEmpty())
            continue;
        const QString name = device.name.trimmed();
        payload.append({address, name.isEmpty() ? QString::fromLatin1(kUnknownDevice) : name, device.isConnected});
    }
    const std::optional<QByteArray> json = encodePairedDevices(payload);
    if (!json)
        return fail("Could not encode paired devices\n", WorkerStatus::dataError);
    streams_.writeOutput(*json);
    return WorkerStatus::success;
}

int BluetoothWorker::connectDevice(const ClassicBluetooth::Device &device)
{
    if (bluetooth_.isConnected(device)) {
        printLine(QStringLiteral("Already connected"));
        return WorkerStatus::success;
    }
    if (bluetooth_.rssi(device) == ClassicBluetooth::kRssiUnavailable)
        printLine(QStringLiteral("Not in range yet"));
    if (bluetooth_.isConnected(device)) {
        printLine(QStringLiteral("Connected"));
        return WorkerStatus::success;
    }
    for (int attempt = 1; attempt <= kConnectAttempts; ++attempt) {
        // Out of time: end as a failed connect before the client stops us.
        if (remaining() <= Clock::Seconds(0))
            break;
        const ClassicBluetooth::ConnectionAttempt result = bluetooth_.openConnection(device, remaining());
        const bool connected = bluetooth_.isConnected(device);
        if (result.refusedInput != ClassicBluetooth::RefusedInput::none)
            printLine(refusalLine(result.refusedInput));
        printLine(QStringLiteral("Attempt %1: openConnection=%2, connected=%3")
                      .arg(attempt)
                      .arg(result.resultCode)
                      .arg(connected ? QLatin1String("true") : QLatin1String("false")));
        if (connected)
            return WorkerStatus::success;
        pause_(kPauseAfterFailedAttempt);
        if (attempt == kConnectAttempts)
            break;
        if (bluetooth_.isConnected(device)) {
            printLine(QStringLiteral("Connected"));
            return WorkerStatus::success;
        }
    }
    return fail("Connect failed\n", WorkerStatus::connectFailed);
}

int BluetoothWorker::unregisterDevice(const ClassicBluetooth::Device &device)
{
    switch (bluetooth_.removePairing(device, std::max(remaining(), Clock::Seconds(0)))) {
    case ClassicBluetooth::Removal::removed:
        printLine(QStringLiteral("Removed pairing"));
        return WorkerStatus::success;
    case ClassicBluetooth::Removal::deviceGone:
        return fail("Device not found\n", WorkerStatus::notFound);
    case ClassicBluetooth::Removal::unavailable:
        return fail("Remove selector unavailable\n", WorkerStatus::software);
    case ClassicBluetooth::Removal::failed:
        break;
    }
    return fail("Could not remove pairing\n", WorkerStatus::software);
}

void BluetoothWorker::printLine(const QString &line)
{
    streams_.writeOutput(line.toUtf8() + '\n');
}

int BluetoothWorker::fail(const char *text, int status)
{
    streams_.writeError(QByteArray(text));
    return status;
}

Clock::Seconds BluetoothWorker::remaining() const
{
    return deadline_ - clock_.monotonicNow();
}

} // namespace pellow
