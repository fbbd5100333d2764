/*
 * Picks tasks from one list by due time, then by sequence number, and runs them on the thread that
 * calls runPending(), advance() or runUntil(). All three go through runOneDue(), which moves now_
 * up to the due time of the task. mutex_ guards the list and the time but is free while a task
 * runs, so tasks may post and schedule.
 */
#include "core/VirtualClock.h"

#include <algorithm>

namespace pellow {

VirtualClock::VirtualClock() : wallOrigin_(QDateTime(QDate(2026, 1, 1), QTime(12, 0), Qt::UTC)) {}

void VirtualClock::post(Task task)
{
    add(Seconds(0), Seconds(0), std::move(task));
}

ScheduledTask VirtualClock::schedule(Seconds delay, Task task)
{
    return add(delay, Seconds(0), std::move(task));
}

ScheduledTask VirtualClock::scheduleRepeating(Seconds interval, Task task)
{
    // An interval of zero runs the task just once, since runOneDue() repeats only intervals above
    // zero.
    return add(interval, interval, std::move(task));
}

ScheduledTask VirtualClock::add(Seconds delay, Seconds interval, Task task)
{
    auto state = std::make_shared<ScheduledTask::State>();
    {
        std::lock_guard lock(mutex_);
        entries_.push_back({now_ + std::max(delay, Seconds(0)), sequence_++, interval, state, std::move(task)});
    }
    posted_.notify_all();
    return ScheduledTask(state);
}

Clock::Seconds VirtualClock::monotonicNow() const
{
    std::lock_guard lock(mutex_);
    return now_;
}

QDateTime VirtualClock::wallNow() const
{
    std::lock_guard lock(mutex_);
    return wallOrigin_.addMSecs(qRound64(now_.count() * 1000));
}

void VirtualClock::setWallNow(const QDateTime &now)
{
    std::lock_guard lock(mutex_);
    // With now_ at 90 s, setting 12:00:00 stores 11:58:30; due times stay as they are.
    wallOrigin_ = now.addMSecs(-qRound64(now_.count() * 1000));
}

bool VirtualClock::runOneDue(Seconds limit)
{
    Entry entry;
    {
        std::lock_guard lock(mutex_);
        auto it = std::min_element(entries_.begin(), entries_.end(), [](const Entry &a, const Entry &b) {
            return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
        });
        if (it == entries_.end() || it->due > limit)
            return false;
        entry = std::move(*it);
        entries_.erase(it);
        now_ = std::max(now_, entry.due);
        // Queued again before the task runs; a cancel from inside it still stops the next run
        // through the shared state. The next due time counts from the last one, not from now_.
        if (entry.interval > Seconds(0) && !entry.state->cancelled)
            entries_.push_back({entry.due + entry.interval, sequence_++, entry.interval, entry.state, entry.task});
    }
    if (!entry.state->cancelled)
        entry.task();
    return true;
}

void VirtualClock::runPending()
{
    while (runOneDue(monotonicNow())) {
    }
}

void VirtualClock::advance(Seconds by)
{
    const Seconds target = monotonicNow() + by;
    while (runOneDue(target)) {
    }
    std::lock_guard lock(mutex_);
    // A task may have moved the clock past target itself; time never goes back.
    now_ = std::max(now_, target);
}

bool VirtualClock::runUntil(const std::function<bool()> &done, std::chrono::milliseconds realLimit)
{
    const auto deadline = std::chrono::steady_clock::now() + realLimit;
    for (;;) {
        runPending();
        if (done())
            return true;
        std::unique_lock lock(mutex_);
        // Checked under the lock, so a task posted since runPending() is not slept through.
        const bool due =
            std::any_of(entries_.begin(), entries_.end(), [this](const Entry &e) { return e.due <= now_; });
        if (!due && posted_.wait_until(lock, deadline) == std::cv_status::timeout)
            break;
    }
    // A task may have come in just as the limit passed.
    runPending();
    return done();
}

} // namespace pellow
