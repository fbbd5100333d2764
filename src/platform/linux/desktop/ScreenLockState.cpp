/*
 * Merges the lock states of named sources and one pending lock request into a single flag, and
 * signals only when that flag flips. The public calls settle the request where they need to, then
 * pass through set(), which stores the source's state and recomputes the flag.
 */
#include "platform/linux/desktop/ScreenLockState.h"

#include "core/Log.h"

#include <algorithm>

namespace pellow {

void ScreenLockState::report(const QString &source, bool locked)
{
    // A source not seen before counts as unlocked, so its first "unlocked" stops here and leaves a
    // pending request standing.
    if (states_.value(source) == locked)
        return;
    requestedBy_.clear();
    set(source, locked, true, source);
}

void ScreenLockState::readAtStart(const QString &source, bool locked)
{
    set(source, locked, false, source);
}

void ScreenLockState::request(const QString &source, bool lock)
{
    if (lock)
        requestedBy_ = source;
    else
        requestedBy_.clear();
    set(QString(), false, true, source + (lock ? QStringLiteral(" Lock") : QStringLiteral(" Unlock")));
}

void ScreenLockState::vanished(const QString &source)
{
    if (requestedBy_ == source)
        requestedBy_.clear();
    set(source, false, true, source + QStringLiteral(" is gone"));
}

void ScreenLockState::set(const QString &source, bool locked, bool announce, const QString &why)
{
    if (!source.isEmpty())
        states_.insert(source, locked);
    const bool nowLocked =
        !requestedBy_.isEmpty() || std::any_of(states_.cbegin(), states_.cend(), [](bool state) { return state; });
    if (nowLocked == locked_)
        return;
    // Stored even when not announced, so that the unlock after a lock read at start is still
    // signalled.
    locked_ = nowLocked;
    if (!announce)
        return;
    if (locked_) {
        log::info(log::DeviceManager, "Screen lock seen: %s", why);
        Q_EMIT this->locked();
    } else {
        log::info(log::DeviceManager, "Screen unlock seen: %s", why);
        Q_EMIT unlocked();
    }
}

} // namespace pellow
