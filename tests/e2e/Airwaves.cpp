/*
 * Keeps one table of which computer holds which device, and lets each computer's worker client
 * change it through connect and removal commands. Every access takes the mutex, as the computers
 * share the table.
 */
#include "Airwaves.h"

namespace pellow::test {

// Sets the holder without asking who had the device before, unlike take().
void Airwaves::place(const QString &address, int computer)
{
    std::lock_guard lock(mutex_);
    holders_[address] = computer;
}

int Airwaves::holder(const QString &address) const
{
    std::lock_guard lock(mutex_);
    return holders_.value(address, nobody);
}

// Check and change happen under one lock, so two computers cannot both win a free device. Taking a
// device one already holds succeeds again.
bool Airwaves::take(const QString &address, int computer)
{
    std::lock_guard lock(mutex_);
    const int current = holders_.value(address, nobody);
    if (current != nobody && current != computer)
        return false;
    holders_[address] = computer;
    return true;
}

// A computer that is not the holder changes nothing: if 1 holds the device, drop() from 0 leaves
// it with 1.
void Airwaves::drop(const QString &address, int computer)
{
    std::lock_guard lock(mutex_);
    if (holders_.value(address, nobody) == computer)
        holders_[address] = nobody;
}

BluetoothWorkerResult AirWorkerClient::run(BluetoothWorkerCommand command, const QString &address, Clock::Seconds)
{
    if (command == BluetoothWorkerCommand::connect)
        return air_.take(address, computer_) ? BluetoothWorkerResult::success() : BluetoothWorkerResult::failed(1);
    // Any command but connect ends here and reports success, even when this computer did not hold
    // the device.
    air_.drop(address, computer_);
    return BluetoothWorkerResult::success();
}

} // namespace pellow::test
