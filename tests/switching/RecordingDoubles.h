/*
 * Stands in for the notification and display-waking interfaces behind a device manager, keeping
 * the calls in public members that a test can compare and reset, so nothing reaches the desktop.
 */
#pragma once

#include "platform/DisplayWaker.h"
#include "switching/Notifier.h"

#include <QStringList>

namespace pellow::test {

class RecordingNotifier final : public Notifier {
public:
    void notifyDevicesMovedHere() override { calls.append(QStringLiteral("here")); }
    void notifySomeDevicesMovedHere() override { calls.append(QStringLiteral("some here")); }
    void notifyDevicesMovedToOtherMac() override { calls.append(QStringLiteral("other")); }
    QStringList calls;
};

class CountingDisplayWaker final : public DisplayWaker {
public:
    void wakeDisplay() override { ++wakes; }
    int wakes = 0;
};

} // namespace pellow::test
