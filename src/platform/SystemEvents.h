#pragma once

#include <QObject>

namespace pellow {

// The six session events the device manager reacts to, each delivered once,
// on the main thread, as it happens.
class SystemEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

public Q_SLOTS:
    // This computer is ready for the pending system sleep: the release for
    // sleep has ended, or there was nothing to release.
    virtual void allowSleep() {}

Q_SIGNALS:
    void systemWillSleep();
    void systemDidWake();
    void screensDidSleep();
    void screensDidWake();
    void screenLocked();
    void screenUnlocked();
};

} // namespace pellow
