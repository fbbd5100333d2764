#pragma once

#include "bluetooth/BluetoothPeripheral.h"
#include "bluetooth/WorkerProtocol.h"
#include "core/Clock.h"

#include <QList>
#include <QString>

namespace pellow {

// The outcome of one connect or unregister worker run.
struct BluetoothWorkerResult {
    enum class Kind { failed, success, notFound, bluetoothOff, timedOut };

    Kind kind = Kind::failed;
    qint32 status = 0; // the worker's exit status, for failed only

    static BluetoothWorkerResult failed(qint32 status) { return {Kind::failed, status}; }
    static BluetoothWorkerResult success() { return {Kind::success, 0}; }
    static BluetoothWorkerResult notFound() { return {Kind::notFound, 0}; }
    static BluetoothWorkerResult bluetoothOff() { return {Kind::bluetoothOff, 0}; }
    static BluetoothWorkerResult timedOut() { return {Kind::timedOut, 0}; }

    bool operator==(const BluetoothWorkerResult &) const = default;
};

// Runs one worker process and waits for it. Both calls block for up to the
// time limit plus about 2 seconds: never call them on the main thread.
class WorkerClient {
public:
    virtual ~WorkerClient() = default;

    // command: connect or unregister.
    virtual BluetoothWorkerResult run(BluetoothWorkerCommand command, const QString &address,
                                      Clock::Seconds timeLimit) = 0;
    // The paired devices in the worker's order; empty on every failure.
    virtual QList<BluetoothPeripheral> listPaired(Clock::Seconds timeLimit) = 0;
};

} // namespace pellow
