#include "core/SerialQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace pellow;

TEST(SerialQueue, runsTasksOneAfterAnotherInOrderOnOneThread)
{
    std::vector<int> order;
    std::set<std::thread::id> threads;
    std::atomic<int> running{0};
    bool overlapped = false;
    {
        SerialQueue queue(QStringLiteral("com.pellow.test"));
        for (int i = 0; i < 50; ++i) {
            queue.async([&, i] {
                overlapped = overlapped || running.fetch_add(1) != 0;
                order.push_back(i);
                threads.insert(std::this_thread::get_id());
                running.fetch_sub(1);
            });
        }
    } // the destructor drains the queue
    ASSERT_EQ(order.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_NE(*threads.begin(), std::this_thread::get_id());
    EXPECT_FALSE(overlapped);
}
