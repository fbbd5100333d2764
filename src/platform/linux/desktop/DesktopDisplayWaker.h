#pragma once

#include "platform/DisplayWaker.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QList>
#include <QObject>

namespace pellow {

// Turns the displays on: reports user activity to the session's screensaver
// (the freedesktop interface, then GNOME's), and where neither takes it, as in
// GNOME Shell, sets Mutter's displays to on. Starts no service that is not running.
class DesktopDisplayWaker final : public QObject, public DisplayWaker {
    Q_OBJECT
public:
    explicit DesktopDisplayWaker(const QDBusConnection &sessionBus, QObject *parent = nullptr);

    void wakeDisplay() override;

private:
    void tryFrom(qsizetype index);

    QDBusConnection bus_;
    const QList<QDBusMessage> wakeCalls_;
};

} // namespace pellow
