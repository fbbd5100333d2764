#pragma once

#include "core/MonotonicClock.h"

#include <QDateTime>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace pellow {

// A delayed or repeating task that can be cancelled before it runs.
// Copies share one state; a default-constructed handle refers to nothing.
class ScheduledTask {
public:
    ScheduledTask() = default;

    // Inline: the download module (libpellow-http.so) cancels its tasks too
    // and links none of our libraries.
    void cancel() const;
    bool isNull() const { return !state_; }

    struct State;
    explicit ScheduledTask(std::shared_ptr<State> state) : state_(std::move(state)) {}
    const std::shared_ptr<State> &state() const { return state_; }

private:
    std::shared_ptr<State> state_;
};

struct ScheduledTask::State {
    std::atomic<bool> cancelled{false};
    // Set by a clock that holds resources for the task, run once on cancel.
    std::mutex mutex;
    std::function<void()> onCancel;
};

inline void ScheduledTask::cancel() const
{
    if (!state_ || state_->cancelled.exchange(true))
        return;
    std::function<void()> release;
    {
        std::lock_guard lock(state_->mutex);
        release = std::move(state_->onCancel);
    }
    if (release)
        release();
}

// Cancels the task held in a field and empties the field.
inline void cancelAndForget(ScheduledTask &task)
{
    task.cancel();
    task = ScheduledTask();
}

// Every delay, timer and "now" of the logic goes through this interface, so
// tests can run hours of behaviour in microseconds on a virtual clock.
class Clock : public MonotonicClock {
public:
    using Task = std::function<void()>;

    // Runs the task on the main thread, after the current step. Callable from any thread.
    virtual void post(Task task) = 0;
    // Runs the task on the main thread once, after the delay, unless cancelled.
    virtual ScheduledTask schedule(Seconds delay, Task task) = 0;
    // Runs the task on the main thread every interval until cancelled.
    virtual ScheduledTask scheduleRepeating(Seconds interval, Task task) = 0;
    // The calendar time.
    virtual QDateTime wallNow() const = 0;
};

} // namespace pellow
