/*
 * Checks that SerialQueue runs tasks singly, in order, on one thread of its own, and what its
 * destructor does with work still pending. Promises and futures fix the order of events between
 * the test thread and the queue, so neither test relies on sleeping.
 */
#include "core/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

using namespace pellow;

TEST(SerialQueue, runsTasksOneAfterAnotherInOrderOnOneThread)
{
    // The vector and the set have no lock: they rely on the queue running one task at a time, and
    // the test reads them after the last task has signalled.
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::atomic<int> running{0};
    bool overlapped = false;
    std::promise<void> allRan;
    {
        SerialQueue queue(QStringLiteral("com.pellow.test"));
        for (int i = 0; i < 50; ++i) {
            queue.async([&, i] {
                // fetch_add returns the count before the increment, so anything but 0 means that
                // another task was still inside.
                overlapped = overlapped || running.fetch_add(1) != 0;
                order.push_back(i);
                threads.insert(std::this_thread::get_id());
                running.fetch_sub(1);
            });
        }
        queue.async([&] { allRan.set_value(); });
        // Destroying the queue drops tasks that have not started, so the block must not end before
        // the last one has run.
        allRan.get_future().wait();
    }
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    EXPECT_FALSE(overlapped);
}

// At quit nothing queued may start: the running task ends, the rest is
// dropped. The dropped task's captures let the running one end.
TEST(SerialQueue, destroyingWaitsForTheRunningTaskAndDropsTheQueuedOnes)
{
    std::promise<void> started;
    auto release = std::make_shared<std::promise<void>>();
    std::shared_future<void> released = release->get_future().share();
    // Sets the promise when its last owner goes away. The last owner will be a queued task, so
    // dropping that task is what lets the running one finish.
    struct ReleaseWhenDropped {
        std::shared_ptr<std::promise<void>> release;
        ~ReleaseWhenDropped()
        {
            if (release)
                release->set_value();
        }
    };
    std::atomic<bool> firstEnded{false};
    std::atomic<int> laterRan{0};
    auto queue = std::make_unique<SerialQueue>(QStringLiteral("com.pellow.test"));
    queue->async([&] {
        started.set_value();
        released.wait();
        firstEnded = true;
    });
    auto guard = std::make_shared<ReleaseWhenDropped>();
    guard->release = std::move(release);
    queue->async([&laterRan, guard] { ++laterRan; });
    for (int i = 0; i < 5; ++i)
        queue->async([&] { ++laterRan; });
    // Gives up the test's own reference, leaving the queued task as sole owner of the guard.
    guard.reset();
    // The first task must be running before the queue goes, or it would be dropped like the rest.
    started.get_future().wait();
    // The destructor has to drop the queued tasks before it waits for the running one. In the
    // other order the first task would wait forever for its release.
    queue.reset();
    EXPECT_TRUE(firstEnded);
    EXPECT_EQ(laterRan, 0);
}
