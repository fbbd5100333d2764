#pragma once

#include "bluetooth/WorkerClient.h"

#include <QMap>

#include <mutex>

namespace pellow::test {

// A Bluetooth stand-in shared by two computers: a device is connected to at
// most one of them; it can be taken only after the other removed its pairing.
class Airwaves {
public:
    static constexpr int nobody = -1;

    void place(const QString &address, int computer);
    int holder(const QString &address) const;
    bool take(const QString &address, int computer);
    void drop(const QString &address, int computer);

private:
    mutable std::mutex mutex_;
    QMap<QString, int> holders_;
};

// The worker client of one computer, answering from the airwaves at once.
class AirWorkerClient final : public WorkerClient {
public:
    AirWorkerClient(Airwaves &air, int computer) : air_(air), computer_(computer) {}

    BluetoothWorkerResult run(BluetoothWorkerCommand command, const QString &address,
                              Clock::Seconds timeLimit) override;
    QList<BluetoothPeripheral> listPaired(Clock::Seconds) override { return {}; }

private:
    Airwaves &air_;
    int computer_;
};

} // namespace pellow::test
