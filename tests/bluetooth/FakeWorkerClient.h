/*
 * Replaces the worker with preset answers and records the limit and thread of each call. Both run
 * and listPaired pass through enter, which can block them on a condition variable; that wait gives
 * up the mutex, so several calls can be inside at once and maxRunning shows the overlap. A test
 * calls hold, starts its calls, uses waitForCalls until they have arrived, and then calls release.
 */
#pragma once

#include "bluetooth/WorkerClient.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace pellow::test {

// Answers every run with the scripted result and every listing with the
// scripted devices; can hold the calls until released.
class FakeWorkerClient final : public WorkerClient {
public:
    struct Call {
        BluetoothWorkerCommand command;
        QString address;
        Clock::Seconds limit;
        std::thread::id thread;
    };

    BluetoothWorkerResult run(BluetoothWorkerCommand command, const QString &address, Clock::Seconds limit) override
    {
        // Still locked when enter returns, so the answer is copied under the mutex.
        std::unique_lock lock(mutex_);
        enter({command, address, limit, std::this_thread::get_id()}, lock);
        return result;
    }
    QList<BluetoothPeripheral> listPaired(Clock::Seconds limit) override
    {
        std::unique_lock lock(mutex_);
        enter({BluetoothWorkerCommand::listPaired, QString(), limit, std::this_thread::get_id()}, lock);
        return paired;
    }

    void hold()
    {
        std::lock_guard lock(mutex_);
        holding_ = true;
    }
    void release()
    {
        {
            std::lock_guard lock(mutex_);
            holding_ = false;
        }
        changed_.notify_all();
    }
    void waitForCalls(size_t count)
    {
        std::unique_lock lock(mutex_);
        // Gives up quietly after ten seconds, so the test has to check calls itself.
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return calls_.size() >= count; });
    }
    std::vector<Call> calls()
    {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    int maxRunning()
    {
        std::lock_guard lock(mutex_);
        return maxRunning_;
    }
    void setPaired(const QList<BluetoothPeripheral> &devices)
    {
        std::lock_guard lock(mutex_);
        paired = devices;
    }

    // Set before the calls start, or through setPaired while they may run.
    BluetoothWorkerResult result = BluetoothWorkerResult::success();
    QList<BluetoothPeripheral> paired;

private:
    void enter(const Call &call, std::unique_lock<std::mutex> &lock)
    {
        calls_.push_back(call);
        // Counted before the wait, so held calls count as running: two held together give 2, two
        // in sequence leave 1.
        maxRunning_ = std::max(maxRunning_, ++running_);
        // Wakes waitForCalls. Held calls share this condition variable and simply check holding_
        // again.
        changed_.notify_all();
        changed_.wait(lock, [this] { return !holding_; });
        --running_;
    }

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Call> calls_;
    bool holding_ = false;
    int running_ = 0;
    int maxRunning_ = 0;
};

} // namespace pellow::test
