#pragma once

#include "core/Clock.h"

#include <QObject>
#include <QProcess>

namespace pellow {

// xscreensaver's locks, read from `xscreensaver-command -watch`: xscreensaver
// announces them on no bus. The watch outlives an xscreensaver that was
// killed (it waits for the next one), so while locked a check every few
// seconds asks whether xscreensaver still runs.
class XScreenSaverWatch : public QObject {
    Q_OBJECT
public:
    // program: the xscreensaver-command to run; empty when it is not installed.
    XScreenSaverWatch(QString program, Clock &clock, QObject *parent = nullptr);
    ~XScreenSaverWatch() override;

    // Does nothing while a watch runs, or without the program or an X display.
    void start();

Q_SIGNALS:
    void lockChanged(bool locked);
    // xscreensaver is not running (any more): the watch ended, or the check failed.
    void gone();

private:
    void readLines();
    void checkAlive();
    void stopChecking();

    QString program_;
    Clock &clock_;
    QProcess watch_;
    QProcess check_;
    ScheduledTask checks_;
};

} // namespace pellow
