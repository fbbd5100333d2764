/*
 * Lets avahi run on Qt's event loop by implementing its table of poll functions. A watch becomes a
 * pair of socket notifiers and a timeout becomes a single-shot timer; their signals go through
 * dispatch() and fire() to avahi's callbacks. Because a callback may free the very object it was
 * called for, freeing is postponed until it returns.
 */
#include "platform/linux/avahi/AvahiQtPoll.h"

#include <avahi-common/timeval.h>

#include <QSocketNotifier>
#include <QTimer>

#include <sys/time.h>

#include <memory>

// avahi-common only declares these; each poll implementation defines them.
struct AvahiWatch {
    // The order of the fields matters, as watchNew() fills them by position.
    int fd;
    AvahiWatchEvent wanted;
    AvahiWatchEvent happened = AvahiWatchEvent(0);
    AvahiWatchCallback callback;
    void *userdata;
    std::unique_ptr<QSocketNotifier> read;
    std::unique_ptr<QSocketNotifier> write;
    // avahi may free a watch from inside its own callback.
    bool dispatching = false;
    bool freed = false;
};

struct AvahiTimeout {
    AvahiTimeoutCallback callback;
    void *userdata;
    std::unique_ptr<QTimer> timer;
    bool dispatching = false;
    bool freed = false;
};

namespace pellow {

namespace {

// A notifier or timer may be mid-signal when its owner is freed: silence it
// now and let Qt delete it later.
void retire(std::unique_ptr<QSocketNotifier> &notifier)
{
    notifier->setEnabled(false);
    notifier.release()->deleteLater();
}

void retire(std::unique_ptr<QTimer> &timer)
{
    timer->stop();
    timer.release()->deleteLater();
}

void destroy(AvahiWatch *w)
{
    retire(w->read);
    retire(w->write);
    delete w;
}

void destroy(AvahiTimeout *t)
{
    retire(t->timer);
    delete t;
}

void dispatch(AvahiWatch *w, AvahiWatchEvent event)
{
    w->dispatching = true;
    w->happened = event;
    w->callback(w, w->fd, event, w->userdata);
    w->dispatching = false;
    // The watch is still in use until the callback returns, so a free requested meanwhile is
    // carried out here. Otherwise the event is cleared, and watchGetEvents() reports one only
    // during a callback.
    if (w->freed)
        destroy(w);
    else
        w->happened = AvahiWatchEvent(0);
}

void applyEvents(AvahiWatch *w)
{
    w->read->setEnabled(w->wanted & AVAHI_WATCH_IN);
    w->write->setEnabled(w->wanted & AVAHI_WATCH_OUT);
}

AvahiWatch *watchNew(const AvahiPoll *, int fd, AvahiWatchEvent event, AvahiWatchCallback callback, void *userdata)
{
    auto *w = new AvahiWatch{fd, event, AvahiWatchEvent(0), callback, userdata, nullptr, nullptr};
    w->read = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    w->write = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    // Qt reports hang-ups and errors as readable; the reader then sees them.
    QObject::connect(w->read.get(), &QSocketNotifier::activated, [w] { dispatch(w, AVAHI_WATCH_IN); });
    QObject::connect(w->write.get(), &QSocketNotifier::activated, [w] { dispatch(w, AVAHI_WATCH_OUT); });
    // A new notifier starts enabled; without this, an idle writable socket would keep firing
    // although avahi asked only for input.
    applyEvents(w);
    return w;
}

void watchUpdate(AvahiWatch *w, AvahiWatchEvent event)
{
    w->wanted = event;
    applyEvents(w);
}

AvahiWatchEvent watchGetEvents(AvahiWatch *w)
{
    return w->happened;
}

void watchFree(AvahiWatch *w)
{
    if (w->dispatching) {
        // Only marked here, since dispatch() still reads the watch. The notifiers go quiet at
        // once.
        w->freed = true;
        w->read->setEnabled(false);
        w->write->setEnabled(false);
    } else {
        destroy(w);
    }
}

void timeoutUpdate(AvahiTimeout *t, const struct timeval *tv)
{
    // A null time disarms the timeout but keeps it for a later update.
    if (!tv) {
        t->timer->stop();
        return;
    }
    struct timeval now;
    gettimeofday(&now, nullptr);
    const AvahiUsec remaining = avahi_timeval_diff(tv, &now);
    // The deadline is an absolute wall-clock time in microseconds. Rounding up avoids firing
    // early: 1500 µs left gives 2499 / 1000 = 2 ms. A deadline already past gives 0 and fires on
    // the next pass of the event loop.
    t->timer->start(remaining > 0 ? int((remaining + 999) / 1000) : 0);
}

void fire(AvahiTimeout *t)
{
    t->dispatching = true;
    t->callback(t, t->userdata);
    t->dispatching = false;
    if (t->freed)
        destroy(t);
}

AvahiTimeout *timeoutNew(const AvahiPoll *, const struct timeval *tv, AvahiTimeoutCallback callback, void *userdata)
{
    auto *t = new AvahiTimeout{callback, userdata, std::make_unique<QTimer>()};
    // Avahi expects one call per deadline and sets a new one through timeoutUpdate(), which it may
    // do inside the callback.
    t->timer->setSingleShot(true);
    t->timer->setTimerType(Qt::PreciseTimer);
    QObject::connect(t->timer.get(), &QTimer::timeout, [t] { fire(t); });
    timeoutUpdate(t, tv);
    return t;
}

void timeoutFree(AvahiTimeout *t)
{
    if (t->dispatching) {
        // fire() destroys the timeout once the callback returns; stopping the timer also cancels a
        // restart made during that callback.
        t->freed = true;
        t->timer->stop();
    } else {
        destroy(t);
    }
}

} // namespace

// The functions are matched by position to the members of avahi's AvahiPoll structure.
AvahiQtPoll::AvahiQtPoll()
    : api_{this, watchNew, watchUpdate, watchGetEvents, watchFree, timeoutNew, timeoutUpdate, timeoutFree}
{
}

} // namespace pellow
