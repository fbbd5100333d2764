/*
 * Polls a condition between short runs of the Qt event loop; the condition is tested before the
 * deadline, so one that already holds succeeds even with a zero limit.
 */
#include "EventLoopWait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace pellow::test {

bool waitFor(const std::function<bool()> &done, int limitMs)
{
    QDeadlineTimer deadline(limitMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace pellow::test
