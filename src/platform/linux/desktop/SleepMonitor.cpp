/*
 * Follows logind's sleep and wake signals and holds a file descriptor that delays sleep for as
 * long as it is open. When sleep is announced, willSleep() goes out and the descriptor stays open
 * until allowSleep() closes it; after wake a new one is requested if needed. Requests are
 * asynchronous, so two flags and a count of pending calls decide what becomes of a late reply.
 */
#include "platform/linux/desktop/SleepMonitor.h"

#include "core/Log.h"
#include "platform/linux/dbus/AsyncCall.h"
#include "platform/linux/dbus/BusNameOwner.h"
#include "platform/linux/desktop/LogindNames.h"

#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace pellow {

SleepMonitor::SleepMonitor(const QDBusConnection &systemBus, BusNameOwner &logind, QObject *parent)
    : QObject(parent), bus_(systemBus), logind_(logind)
{
    // The empty service name accepts the signal from whoever sends it; onPrepareForSleep() checks
    // the sender itself.
    bus_.connect(QString(), logind::managerPath, logind::managerInterface, QStringLiteral("PrepareForSleep"), this,
                 SLOT(onPrepareForSleep(bool, QDBusMessage)));
    connect(&logind_, &BusNameOwner::appeared, this, &SleepMonitor::takeInhibitor);
    connect(&logind_, &BusNameOwner::vanished, this, &SleepMonitor::onLogindVanished);
}

SleepMonitor::~SleepMonitor()
{
    dropInhibitor();
}

void SleepMonitor::allowSleep()
{
    if (!preparingForSleep_)
        return;
    sleepAllowed_ = true;
    dropInhibitor();
}

void SleepMonitor::onPrepareForSleep(bool start, const QDBusMessage &message)
{
    if (!logind_.isOwner(message) || start == preparingForSleep_)
        return;
    preparingForSleep_ = start;
    // Reset before willSleep() goes out, because a receiver may call allowSleep() from inside that
    // signal.
    sleepAllowed_ = false;
    if (start) {
        Q_EMIT willSleep();
        return;
    }
    // The old inhibitor is still held if allowSleep() was not called, and a reply may still be on
    // its way; either one makes a new request needless.
    if (inhibitorFd_ < 0 && pendingInhibits_ == 0)
        takeInhibitor();
    Q_EMIT didWake();
}

void SleepMonitor::takeInhibitor()
{
    QDBusMessage call = QDBusMessage::createMethodCall(logind::service, logind::managerPath, logind::managerInterface,
                                                       QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep") << QStringLiteral("Pellow") << QStringLiteral("Release the shared input devices")
         << QStringLiteral("delay");
    ++pendingInhibits_;
    callAsync(bus_, call, this, [this](const QDBusMessage &reply) {
        --pendingInhibits_;
        if (isError(reply) || reply.arguments().isEmpty()) {
            log::error(log::DeviceManager, "Could not take the sleep inhibitor: %{public}s", errorText(reply));
            return;
        }
        const auto received = reply.arguments().constFirst().value<QDBusUnixFileDescriptor>();
        // Our own close-on-exec copy, so worker processes never inherit the lock.
        const int fd = received.isValid() ? fcntl(received.fileDescriptor(), F_DUPFD_CLOEXEC, 0) : -1;
        if (fd < 0) {
            log::error(log::DeviceManager, "Could not take the sleep inhibitor: %{public}s",
                       "no file descriptor in the reply");
            return;
        }
        // Sleep was already allowed; holding this one would only delay it.
        if (preparingForSleep_ && sleepAllowed_) {
            ::close(fd);
            return;
        }
        holdInhibitor(fd);
    });
}

void SleepMonitor::holdInhibitor(int fd)
{
    // Overlapping requests can each bring a descriptor. Overwriting the earlier one without
    // closing it would leave it open and delay every later sleep.
    dropInhibitor();
    inhibitorFd_ = fd;
}

void SleepMonitor::dropInhibitor()
{
    if (inhibitorFd_ >= 0)
        ::close(inhibitorFd_);
    inhibitorFd_ = -1;
}

void SleepMonitor::onLogindVanished()
{
    dropInhibitor();
    // A flag left true would make the next announcement of sleep look like a repeat and be
    // dropped.
    preparingForSleep_ = false;
    sleepAllowed_ = false;
}

} // namespace pellow
