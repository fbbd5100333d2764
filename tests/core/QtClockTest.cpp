/*
 * Runs QtClock on a real Qt event loop to check posting across threads, cancelling, repeating and
 * the release of timers. Tasks run while a local QEventLoop is executing, so the tests set
 * everything up first and then enter the loop. A QObject on the test's thread serves as the
 * clock's context and as parent of its timers.
 */
#include "core/QtClock.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <thread>

using namespace pellow;
using namespace std::chrono_literals;

// The production clock against the real event loop, with delays of milliseconds.
TEST(QtClock, postFromAnotherThreadRunsOnTheMainThread)
{
    QObject context;
    QtClock clock(&context);
    QEventLoop loop;
    std::thread::id ranOn;
    std::thread other([&] {
        clock.post([&] {
            ranOn = std::this_thread::get_id();
            loop.quit();
        });
    });
    // A way out after 5 seconds: if the posted task never runs, the test fails on the comparison
    // instead of hanging. A ranOn that was never set matches no running thread.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    other.join();
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(QtClock, cancelledTaskDoesNotRunAndRepeatingTaskRepeats)
{
    QObject context;
    QtClock clock(&context);
    QEventLoop loop;
    int cancelledRuns = 0, repeats = 0;
    // Due after 1 ms, while the loop runs until the third 5 ms repeat at about 15 ms. The task
    // would have had time to run had cancel() not worked.
    clock.schedule(0.001s, [&] { ++cancelledRuns; }).cancel();
    ScheduledTask repeating = clock.scheduleRepeating(0.005s, [&] {
        if (++repeats == 3)
            loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    repeating.cancel();
    EXPECT_EQ(cancelledRuns, 0);
    EXPECT_EQ(repeats, 3);
}

// A request's 10 s time-out is cancelled when its reply comes: its timer must
// go then, not linger until it would have fired.
TEST(QtClock, cancellingATaskReleasesItsTimerAtOnce)
{
    QObject context;
    QtClock clock(&context);
    std::vector<ScheduledTask> tasks;
    for (int i = 0; i < 100; ++i)
        tasks.push_back(clock.schedule(10s, [] {}));
    tasks.push_back(clock.scheduleRepeating(15s, [] {}));
    // One timer for each pending task: 100 single ones and one repeating.
    EXPECT_EQ(context.findChildren<QTimer *>().size(), 101);
    for (const ScheduledTask &task : tasks)
        task.cancel();
    // Cancelled timers are deleted through Qt's deferred deletion, which normally waits for the
    // event loop. No loop runs here, so those events are delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(context.findChildren<QTimer *>().isEmpty());
}
