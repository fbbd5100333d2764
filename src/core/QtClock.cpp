#include "QtClock.h"

#include <QMetaObject>
#include <QThread>
#include <QTimer>

namespace pellow {

QtClock::QtClock(QObject *context) : context_(context)
{
    elapsed_.start();
}

void QtClock::post(Task task)
{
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

void QtClock::startTimer(std::shared_ptr<ScheduledTask::State> state, Seconds delay, bool repeating, Task task)
{
    auto start = [this, state, delay, repeating, task = std::move(task)]() mutable {
        auto *timer = new QTimer(context_);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setSingleShot(!repeating);
        timer->setInterval(std::chrono::milliseconds(qMax<qint64>(0, qRound64(delay.count() * 1000))));
        QObject::connect(timer, &QTimer::timeout, timer, [timer, state, repeating, task = std::move(task)] {
            if (state->cancelled) {
                timer->deleteLater();
                return;
            }
            if (!repeating)
                timer->deleteLater();
            task();
        });
        // A cancelled timer stops at its next firing without running the task.
        timer->start();
    };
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
