#pragma once

#include <QObject>

namespace pellow {

// The six session events the device manager reacts to, each delivered once,
// on the main thread, as it happens.
class SystemEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void systemWillSleep();
    void systemDidWake();
    void screensDidSleep();
    void screensDidWake();
    void screenLocked();
    void screenUnlocked();
};

} // namespace pellow
