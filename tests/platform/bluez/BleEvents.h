#pragma once

#include "platform/BleCentralManager.h"
#include "platform/BlePeripheralManager.h"

#include <QStringList>

#include <functional>

namespace pellow::test {

// What a Bluetooth LE manager signalled, one line per signal in words a test
// can compare: "connected <peripheral>", "written <peripheral> <uuid> ok".
class BleEvents {
public:
    void record(BlePeripheralManager &peripheral);
    void record(BleCentralManager &central);

    const QStringList &lines() const { return lines_; }
    bool has(const QString &line) const { return lines_.contains(line); }
    // The lines that start with prefix.
    QStringList starting(const QString &prefix) const;
    // Waits until a line equal to line (or, with prefix, starting with it) is there.
    bool waitFor(const QString &line, bool prefix = false) const;
    void clear() { lines_.clear(); }

    // Every write request in order, for answering them.
    QList<BleWriteRequest> writes;

private:
    void add(const QString &line) { lines_.append(line); }

    QStringList lines_;
};

QString describe(const BleError &error);
QString describe(const QList<QUuid> &uuids);

} // namespace pellow::test
