#pragma once

#include "bluetooth/WorkerClient.h"

#include <memory>
#include <mutex>

namespace pellow {

class ChildProcess;

// The application's side of the worker protocol: starts this executable in
// worker mode, stops it when its time limit passes, logs what it printed
// (category "BluetoothWorker") and maps its exit status.
class BluetoothWorkerClient final : public WorkerClient {
public:
    // After the time limit: SIGTERM, then SIGKILL if the child still runs.
    static constexpr Clock::Seconds kTerminateGrace{1.0};
    static constexpr Clock::Seconds kTerminateCheck{0.05};
    static constexpr Clock::Seconds kKillGrace{1.0};
    static constexpr Clock::Seconds kKillCheck{0.02};

    // executable: the program started as the worker (Pellow's executable;
    // tests name another one).
    explicit BluetoothWorkerClient(QString executable);
    ~BluetoothWorkerClient() override;

    // At quit, from any thread: the running workers are stopped as at their
    // time limit (SIGTERM, then SIGKILL) and no other starts; the waiting
    // calls return at once with a failure.
    void stopWorkers();

    BluetoothWorkerResult run(BluetoothWorkerCommand command, const QString &address,
                              Clock::Seconds timeLimit) override;
    QList<BluetoothPeripheral> listPaired(Clock::Seconds timeLimit) override;

private:
    // The started child; null, and logged, when it cannot start.
    std::unique_ptr<ChildProcess> launch(BluetoothWorkerCommand command, const QByteArray &input);
    // False, and logged, when the time limit passed or the workers were
    // stopped, and the child with them.
    bool waitWithin(ChildProcess &child, Clock::Seconds timeLimit, BluetoothWorkerCommand command);
    static void terminateWorker(ChildProcess &child);

    QString executable_;
    std::mutex mutex_;
    bool stopping_ = false;
    // Readable once the workers are stopped: it wakes every wait.
    int stopEvent_;
};

} // namespace pellow
