/*
 * Checks the clock that tests drive by hand: time stands still until advance() moves it, and tasks
 * that fall due on the way run inside that call. The last test covers runUntil(), which also has
 * to pick up work posted by another thread.
 */
#include "core/VirtualClock.h"

#include <gtest/gtest.h>

#include <thread>

using namespace pellow;
using namespace std::chrono_literals;

TEST(VirtualClock, runsTasksInDueOrderAndTiesInSchedulingOrder)
{
    VirtualClock clock;
    std::vector<int> order;
    clock.schedule(2s, [&] { order.push_back(3); });
    clock.schedule(1s, [&] { order.push_back(1); });
    clock.schedule(1s, [&] { order.push_back(2); });
    clock.advance(1.5s);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    // This brings the time to exactly 2 s, so a task due at the very end of an advance still runs.
    clock.advance(0.5s);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_DOUBLE_EQ(clock.monotonicNow().count(), 2.0);
}

TEST(VirtualClock, taskScheduledByATaskRunsWithinTheSameAdvanceWhenDue)
{
    VirtualClock clock;
    Clock::Seconds ranAt{-1};
    // The outer task runs at 1 s and asks for 0.25 s more. The inner one must see 1.25, its own
    // due time, and not 2, where the advance ends.
    clock.schedule(1s, [&] { clock.schedule(0.25s, [&] { ranAt = clock.monotonicNow(); }); });
    clock.advance(2s);
    EXPECT_DOUBLE_EQ(ranAt.count(), 1.25);
}

TEST(VirtualClock, cancelledTaskNeverRunsAndRepeatingTaskStopsWhenCancelled)
{
    VirtualClock clock;
    int once = 0, repeats = 0;
    ScheduledTask single = clock.schedule(1s, [&] { ++once; });
    ScheduledTask repeating = clock.scheduleRepeating(15s, [&] { ++repeats; });
    single.cancel();
    // Within 46 s the repeating task falls due at 15, 30 and 45 s.
    clock.advance(46s);
    EXPECT_EQ(once, 0);
    EXPECT_EQ(repeats, 3);
    repeating.cancel();
    // Without the cancel, this stretch up to 106 s would add runs at 60, 75, 90 and 105 s.
    clock.advance(60s);
    EXPECT_EQ(repeats, 3);
}

TEST(VirtualClock, wallClockMovesWithVirtualTime)
{
    VirtualClock clock;
    const QDateTime start = clock.wallNow();
    clock.advance(44.9s);
    EXPECT_EQ(start.msecsTo(clock.wallNow()), 44900);
}

TEST(VirtualClock, runUntilPicksUpTasksPostedFromAnotherThread)
{
    VirtualClock clock;
    bool done = false;
    std::thread other([&] {
        // The pause gives runUntil() time to start waiting, so the post arrives from outside
        // during the wait.
        std::this_thread::sleep_for(20ms);
        clock.post([&] { done = true; });
    });
    EXPECT_TRUE(clock.runUntil([&] { return done; }, 5s));
    other.join();
}
