#pragma once

#include "core/Log.h"

#include <QList>

#include <mutex>

namespace pellow::test {

// Records every Pellow log entry while it exists.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();

    QList<log::Entry> entries() const;
    // Entries of one category (and level, if given).
    QStringList messages(const QString &category) const;
    QStringList messages(const QString &category, log::Level level) const;
    bool contains(const QString &category, log::Level level, const QString &message) const;
    void clear();

private:
    mutable std::mutex mutex_;
    QList<log::Entry> entries_;
};

} // namespace pellow::test
