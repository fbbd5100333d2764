#pragma once

#include "core/Clock.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace pellow {

// Test clock: time moves only when the test advances it, and due tasks run in
// order of their due time (ties in order of scheduling) on the calling thread,
// which plays the main thread. post() may be called from any thread.
class VirtualClock final : public Clock {
public:
    VirtualClock();

    void post(Task task) override;
    ScheduledTask schedule(Seconds delay, Task task) override;
    ScheduledTask scheduleRepeating(Seconds interval, Task task) override;
    Seconds monotonicNow() const override;
    QDateTime wallNow() const override;

    // Runs every task that is due now, including those they post.
    void runPending();
    // Moves time forward, running each task when its time comes.
    void advance(Seconds by);
    // Processes posted tasks (waiting in real time for other threads to post)
    // until done() holds or the real-time limit passes; returns done().
    bool runUntil(const std::function<bool()> &done, std::chrono::milliseconds realLimit = std::chrono::seconds(30));

    void setWallNow(const QDateTime &now);

private:
    struct Entry {
        Seconds due;
        quint64 sequence;
        Seconds interval; // zero for one-shot tasks
        std::shared_ptr<ScheduledTask::State> state;
        Task task;
    };

    ScheduledTask add(Seconds delay, Seconds interval, Task task);
    bool runOneDue(Seconds limit);

    mutable std::mutex mutex_;
    std::condition_variable posted_;
    std::deque<Entry> entries_;
    quint64 sequence_ = 0;
    Seconds now_{0};
    QDateTime wallOrigin_;
};

} // namespace pellow
