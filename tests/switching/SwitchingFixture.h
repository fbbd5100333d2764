#pragma once

#include "FakeDeviceStore.h"
#include "FakePeerLink.h"
#include "RecordingDoubles.h"
#include "support/LogCapture.h"

#include "core/Preferences.h"
#include "core/VirtualClock.h"
#include "platform/SystemEvents.h"
#include "switching/DeviceManager.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

namespace pellow {
void PrintTo(DeviceOwnershipState state, std::ostream *os);
}

namespace pellow::test {

// A device manager on the virtual clock with fakes of the store and the peer
// link, real preferences in a temporary file, and a record of what it published.
class SwitchingTest : public testing::Test {
protected:
    SwitchingTest();

    // Creates the device manager; its launch auto-connect is due 2 s later.
    void start();
    // Creates it and lets the launch evaluation pass with auto-connect off,
    // then forgets what was recorded: an idle manager at the current time.
    void startIdle();
    void advance(double seconds);
    void setPreference(const QString &key, const QVariant &value) { prefs.setValue(key, value); }

    // The DeviceManager category's messages (of one level, if given).
    QStringList managerLog() const;
    QStringList managerLog(log::Level level) const;
    // How often the message was logged at info level, the level of every progress line.
    int countLog(const QString &message) const { return int(managerLog(log::Level::Info).count(message)); }
    int countErrorLog(const QString &message) const { return int(managerLog(log::Level::Error).count(message)); }
    void clearRecords();

    VirtualClock clock;
    QTemporaryDir dir;
    Preferences prefs;
    FakeDeviceStore store{clock};
    FakePeerLink peer{clock};
    RecordingNotifier notifier;
    CountingDisplayWaker waker;
    SystemEvents events;
    LogCapture logs;
    std::unique_ptr<DeviceManager> manager;

    // Seconds from the start of the records to the first publication of text.
    double publishedAt(const QString &text) const;

    // Every published lastResult and ownershipState, in order.
    QStringList texts;
    QList<double> textTimes;
    std::vector<DeviceOwnershipState> states;
    int sleepHandled = 0;
    Clock::Seconds recordsStart{0};
};

} // namespace pellow::test
