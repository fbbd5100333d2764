#include "core/SerialQueue.h"

#include <pthread.h>

namespace pellow {

SerialQueue::SerialQueue(QString label) : label_(std::move(label)), thread_([this] { run(); }) {}

SerialQueue::~SerialQueue()
{
    std::deque<std::function<void()>> dropped;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
        dropped.swap(tasks_);
    }
    wake_.notify_all();
    // Before the join: what a dropped task holds may be what the running one waits for.
    dropped.clear();
    thread_.join();
}

void SerialQueue::async(std::function<void()> task)
{
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    wake_.notify_one();
}

bool SerialQueue::hasPendingTasks() const
{
    std::lock_guard lock(mutex_);
    return running_ || !tasks_.empty();
}

void SerialQueue::run()
{
    // Thread names are cut to 15 bytes by the kernel.
    pthread_setname_np(pthread_self(), label_.right(15).toUtf8().constData());
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            if (stopping_)
                return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
            running_ = true;
        }
        task();
        std::lock_guard lock(mutex_);
        running_ = false;
    }
}

} // namespace pellow
