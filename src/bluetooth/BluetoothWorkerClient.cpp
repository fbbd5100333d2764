/*
 * Runs each Bluetooth command in a child process of its own and turns what it leaves behind into a
 * result. launch starts the child, waitWithin waits for its exit, the time limit or a stop, and
 * ends it in the last two cases. After that, run goes by the exit status and listPaired by the
 * output. stopWorkers can interrupt from another thread: mutex_ guards stopping_ and the start of
 * children, and stopEvent_ wakes the waits.
 */
#include "bluetooth/BluetoothWorkerClient.h"

#include "bluetooth/ChildProcess.h"
#include "bluetooth/PairedDevicesDecoding.h"
#include "bluetooth/WorkerProtocol.h"
#include "core/Log.h"

#include <QFile>
#include <QStringDecoder>

#include <csignal>
#include <cstdint>
#include <thread>

#include <sys/eventfd.h>
#include <unistd.h>

namespace pellow {

namespace {

// Stands in for an exit status when no child was started.
constexpr qint32 kLaunchFailureStatus = 65;

// Bytes that are not valid UTF-8 give an empty text. Stateless makes a sequence cut off at the end
// an error instead of keeping it for a next call.
QString decodedTrimmed(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = decoder(bytes);
    return decoder.hasError() ? QString() : text.trimmed();
}

// Checks every interval whether the child still runs, for at most limit.
bool exitsWithin(ChildProcess &child, Clock::Seconds limit, Clock::Seconds interval)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(limit);
    for (;;) {
        // The child is checked before the time, so it is looked at once even with a limit of zero
        // and once more after the last sleep.
        if (!child.isRunning())
            return true;
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(interval);
    }
}

BluetoothWorkerResult resultForStatus(int status)
{
    switch (status) {
    case WorkerStatus::success:
        return BluetoothWorkerResult::success();
    case WorkerStatus::notFound:
        return BluetoothWorkerResult::notFound();
    // The worker uses this status for a missing adapter and an unavailable service too, so all of
    // them arrive as bluetoothOff.
    case WorkerStatus::unavailable:
        return BluetoothWorkerResult::bluetoothOff();
    default:
        return BluetoothWorkerResult::failed(status);
    }
}

} // namespace

// EFD_CLOEXEC keeps the descriptor from programs started later; EFD_NONBLOCK keeps the write in
// stopWorkers from blocking while it holds the lock.
BluetoothWorkerClient::BluetoothWorkerClient(QString executable)
    : executable_(std::move(executable)), stopEvent_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
}

BluetoothWorkerClient::~BluetoothWorkerClient()
{
    if (stopEvent_ >= 0)
        ::close(stopEvent_);
}

void BluetoothWorkerClient::stopWorkers()
{
    // Flag and event change under one lock, so a wait woken by the event finds stopping_ set once
    // it takes the lock. The flag is not cleared again here, so later launches are refused.
    std::lock_guard lock(mutex_);
    stopping_ = true;
    // An eventfd takes an eight-byte integer, hence the fixed-width type.
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(stopEvent_, &one, sizeof one);
}

std::unique_ptr<ChildProcess> BluetoothWorkerClient::launch(BluetoothWorkerCommand command, const QByteArray &input)
{
    if (executable_.isEmpty() || ::access(QFile::encodeName(executable_).constData(), X_OK) != 0) {
        log::error(log::BluetoothWorker, "Bluetooth worker executable unavailable");
        return nullptr;
    }
    // Under the lock, so a stop either comes before the start or sees the child.
    std::lock_guard lock(mutex_);
    if (stopping_) {
        log::info(log::BluetoothWorker, "Bluetooth worker for %{public}s not started: Pellow is quitting",
                  commandText(command));
        return nullptr;
    }
    auto started = ChildProcess::start(
        executable_, {QString::fromLatin1(kWorkerFlag), QString::fromLatin1(commandText(command))}, input);
    if (auto *error = std::get_if<QString>(&started)) {
        log::error(log::BluetoothWorker, "Bluetooth worker failed to start: %{public}s", *error);
        return nullptr;
    }
    return std::move(std::get<std::unique_ptr<ChildProcess>>(started));
}

bool BluetoothWorkerClient::waitWithin(ChildProcess &child, Clock::Seconds timeLimit, BluetoothWorkerCommand command)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::nanoseconds>(timeLimit);
    if (child.waitForExit(deadline, stopEvent_))
        return true;
    // Done without the lock, since the grace periods would otherwise hold up stopWorkers and other
    // launches.
    terminateWorker(child);
    // The flag only chooses the log message; the caller gets false for a stop and a timeout alike.
    if (std::lock_guard lock(mutex_); stopping_) {
        log::info(log::BluetoothWorker, "Bluetooth worker stopped at quit during %{public}s", commandText(command));
        return false;
    }
    log::error(log::BluetoothWorker, "Bluetooth worker timed out during %{public}s", commandText(command));
    return false;
}

void BluetoothWorkerClient::terminateWorker(ChildProcess &child)
{
    // SIGTERM lets the worker end by itself; SIGKILL, which cannot be caught, follows only if it
    // is still running after the grace period.
    child.sendSignal(SIGTERM);
    if (exitsWithin(child, kTerminateGrace, kTerminateCheck))
        return;
    child.sendSignal(SIGKILL);
    // This wait is bounded too, so a child that lingers even now cannot hold the caller for good.
    exitsWithin(child, kKillGrace, kKillCheck);
}

BluetoothWorkerResult BluetoothWorkerClient::run(BluetoothWorkerCommand command, const QString &address,
                                                 Clock::Seconds timeLimit)
{
    const std::unique_ptr<ChildProcess> child = launch(command, address.toUtf8());
    if (!child)
        return BluetoothWorkerResult::failed(kLaunchFailureStatus);
    // A worker stopped at quit is reported as timed out as well.
    if (!waitWithin(*child, timeLimit, command))
        return BluetoothWorkerResult::timedOut();

    // Both texts only go to the log; the result rests on the exit status alone.
    const QString output = decodedTrimmed(child->standardOutput());
    const QString error = decodedTrimmed(child->standardError());
    if (!output.isEmpty())
        log::info(log::BluetoothWorker, "Bluetooth worker %{public}s: %{public}s", commandText(command), output);
    if (!error.isEmpty())
        log::error(log::BluetoothWorker, "Bluetooth worker %{public}s: %{public}s", commandText(command), error);
    return resultForStatus(child->exitStatus());
}

QList<BluetoothPeripheral> BluetoothWorkerClient::listPaired(Clock::Seconds timeLimit)
{
    const BluetoothWorkerCommand command = BluetoothWorkerCommand::listPaired;
    // The input is empty because the worker does not read standard input for a listing.
    const std::unique_ptr<ChildProcess> child = launch(command, QByteArray());
    if (!child || !waitWithin(*child, timeLimit, command))
        return {};
    // A worker that failed always says so on standard error.
    if (!decodedTrimmed(child->standardError()).isEmpty()) {
        log::error(log::BluetoothWorker, "Bluetooth worker %{public}s failed", commandText(command));
        return {};
    }
    // A failed decode gives an empty list, like the failures above, so callers cannot tell it from
    // having no paired devices; the log holds the difference.
    const DecodedPairedDevices decoded = decodePairedDevices(child->standardOutput());
    if (!decoded.error.isEmpty()) {
        log::error(log::BluetoothWorker, "Could not decode paired Bluetooth devices: %{public}s", decoded.error);
        return {};
    }
    return decoded.devices;
}

} // namespace pellow
