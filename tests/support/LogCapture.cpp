/*
 * Collects log entries through the log's observer, which the destructor clears because the
 * callback refers to this object. Entries may arrive from other threads, so mutex_ guards
 * entries_.
 */
#include "LogCapture.h"

namespace pellow::test {

LogCapture::LogCapture()
{
    log::installHandler();
    log::setObserver([this](const log::Entry &entry) {
        std::lock_guard lock(mutex_);
        entries_.append(entry);
    });
}

LogCapture::~LogCapture()
{
    log::setObserver({});
}

QList<log::Entry> LogCapture::entries() const
{
    std::lock_guard lock(mutex_);
    return entries_;
}

QStringList LogCapture::messages(const QString &category) const
{
    QStringList out;
    // entries() returns a copy made under the lock, so the filtering here runs without holding it
    // and logging can go on meanwhile.
    for (const log::Entry &e : entries())
        if (e.category == category)
            out.append(e.message);
    return out;
}

QStringList LogCapture::messages(const QString &category, log::Level level) const
{
    QStringList out;
    for (const log::Entry &e : entries())
        if (e.category == category && e.level == level)
            out.append(e.message);
    return out;
}

bool LogCapture::contains(const QString &category, log::Level level, const QString &message) const
{
    return messages(category, level).contains(message);
}

void LogCapture::clear()
{
    std::lock_guard lock(mutex_);
    entries_.clear();
}

} // namespace pellow::test
