#pragma once

#include "core/Clock.h"

#include <QElapsedTimer>
#include <QObject>

namespace pellow {

// Production clock: the Qt event loop of the main thread is the main queue.
class QtClock final : public Clock {
public:
    // context must live on the main thread; tasks run in its thread.
    explicit QtClock(QObject *context);

    void post(Task task) override;
    ScheduledTask schedule(Seconds delay, Task task) override;
    ScheduledTask scheduleRepeating(Seconds interval, Task task) override;
    Seconds monotonicNow() const override;
    QDateTime wallNow() const override;

private:
    void startTimer(std::shared_ptr<ScheduledTask::State> state, Seconds delay, bool repeating, Task task);

    QObject *context_;
    QElapsedTimer elapsed_;
};

} // namespace pellow
