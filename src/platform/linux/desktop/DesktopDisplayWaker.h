#pragma once

#include "platform/DisplayWaker.h"

#include <QDBusConnection>
#include <QObject>

namespace pellow {

// Turns the displays on by reporting user activity to the session's
// screensaver: the freedesktop interface, then GNOME's when that one fails.
class DesktopDisplayWaker final : public QObject, public DisplayWaker {
    Q_OBJECT
public:
    explicit DesktopDisplayWaker(const QDBusConnection &sessionBus, QObject *parent = nullptr);

    void wakeDisplay() override;

private:
    QDBusConnection bus_;
};

} // namespace pellow
