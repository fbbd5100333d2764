/*
 * Runs tasks on the thread of context_ through the Qt event loop. Posted tasks go there as queued
 * calls; delayed and repeating ones get a QTimer, made on that thread by startTimer(). The timer
 * and the returned ScheduledTask share one State, which carries the cancelled flag and the way to
 * reach the timer.
 */
#include "core/QtClock.h"

#include <QMetaObject>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <algorithm>

namespace pellow {

QtClock::QtClock(QObject *context) : context_(context)
{
    // monotonicNow() counts from here.
    elapsed_.start();
}

void QtClock::post(Task task)
{
    // Queued even on the same thread, so the task never runs inside post() itself.
    QMetaObject::invokeMethod(context_, std::move(task), Qt::QueuedConnection);
}

ScheduledTask QtClock::schedule(Seconds delay, Task task)
{
    auto state = std::make_shared<ScheduledTask::State>();
    startTimer(state, delay, false, std::move(task));
    return ScheduledTask(state);
}

ScheduledTask QtClock::scheduleRepeating(Seconds interval, Task task)
{
    auto state = std::make_shared<ScheduledTask::State>();
    startTimer(state, interval, true, std::move(task));
    return ScheduledTask(state);
}

namespace {

// QTimer counts in int milliseconds: long delays run as a chain of shorter waits.
constexpr qint64 kLongestWaitMs = 24LL * 3600 * 1000;

qint64 waitMs(Clock::Seconds remaining)
{
    // 1.5 s gives 1500, an overdue -2 s gives 0, and 30 h is cut to 86,400,000 (24 h).
    return std::clamp<qint64>(qRound64(remaining.count() * 1000), 0, kLongestWaitMs);
}

// The timer whose task runs now on this thread: it cannot be deleted under it.
thread_local const QTimer *firing = nullptr;

} // namespace

void QtClock::startTimer(std::shared_ptr<ScheduledTask::State> state, Seconds delay, bool repeating, Task task)
{
    auto start = [this, state, delay, repeating, task = std::move(task)]() mutable {
        auto *timer = new QTimer(context_);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(!repeating);
        // Fixed once, so a chain of waits adds no drift: a 30 h delay waits 24 h, wakes, finds 6 h
        // left and waits again.
        const Seconds due = monotonicNow() + delay;
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, state, repeating, due, task = std::move(task)] {
            if (state->cancelled) {
                timer->deleteLater();
                return;
            }
            if (!repeating) {
                const qint64 left = waitMs(due - monotonicNow());
                if (left > 0) {
                    timer->start(std::chrono::milliseconds(left));
                    return;
                }
                // Only posts the deletion, so the timer outlives the task() call below.
                timer->deleteLater();
            }
            // A task may run a nested event loop in which another timer fires; the outer one is
            // put back afterwards.
            const QTimer *outer = std::exchange(firing, timer);
            task();
            firing = outer;
        });
        {
            // A cancelled task's timer goes at once, not when it would have fired.
            std::lock_guard lock(state->mutex);
            if (state->cancelled) {
                delete timer;
                return;
            }
            // Null once the timer is gone, so a late cancel does nothing.
            QPointer<QTimer> guard(timer);
            state->onCancel = [guard] {
                if (!guard)
                    return;
                // Most cancels come on the timer's own thread: deleted then and
                // there, with no event posted for it.
                if (QThread::currentThread() == guard->thread() && guard != firing) {
                    delete guard.data();
                    return;
                }
                // A timer may be stopped only on its own thread, so other threads queue the call.
                // The firing timer takes this path too: stopped now, deleted after its task.
                QMetaObject::invokeMethod(
                    guard,
                    [guard] {
                        if (guard) {
                            guard->stop();
                            guard->deleteLater();
                        }
                    },
                    QThread::currentThread() == guard->thread() ? Qt::DirectConnection : Qt::QueuedConnection);
            };
        }
        timer->start(std::chrono::milliseconds(waitMs(delay)));
    };
    // A child QTimer must be made on its parent's thread. From elsewhere the delay counts from
    // when the queued start runs.
    if (QThread::currentThread() == context_->thread())
        start();
    else
        QMetaObject::invokeMethod(context_, std::move(start), Qt::QueuedConnection);
}

Clock::Seconds QtClock::monotonicNow() const
{
    return std::chrono::nanoseconds(elapsed_.nsecsElapsed());
}

QDateTime QtClock::wallNow() const
{
    return QDateTime::currentDateTimeUtc();
}

} // namespace pellow
