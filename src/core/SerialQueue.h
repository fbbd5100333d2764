#pragma once

#include <QString>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace pellow {

// A named queue that runs its tasks one after another on one thread of its own.
class SerialQueue {
public:
    explicit SerialQueue(QString label);
    // Drops the tasks still queued, waits for the one running, stops the thread.
    ~SerialQueue();

    SerialQueue(const SerialQueue &) = delete;
    SerialQueue &operator=(const SerialQueue &) = delete;

    void async(std::function<void()> task);
    // Some task is queued or running.
    bool hasPendingTasks() const;
    const QString &label() const { return label_; }

private:
    void run();

    QString label_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> tasks_;
    bool running_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace pellow
