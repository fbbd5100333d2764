#pragma once

#include <QDBusConnection>
#include <QObject>

namespace pellow {

class BusNameOwner;

// logind's PrepareForSleep, with a "delay" inhibitor held while awake so the
// devices can be released before the system sleeps.
class SleepMonitor : public QObject {
    Q_OBJECT
public:
    SleepMonitor(const QDBusConnection &systemBus, BusNameOwner &logind, QObject *parent = nullptr);
    ~SleepMonitor() override;

    // Lets a pending sleep go ahead by closing the inhibitor; it is taken
    // again after wake. Does nothing unless the system is about to sleep.
    void allowSleep();

Q_SIGNALS:
    void willSleep();
    void didWake();

private Q_SLOTS:
    void onPrepareForSleep(bool start, const QDBusMessage &message);

private:
    void takeInhibitor();
    void holdInhibitor(int fd);
    void dropInhibitor();
    void onLogindVanished();

    QDBusConnection bus_;
    BusNameOwner &logind_;
    int inhibitorFd_ = -1;
    int pendingInhibits_ = 0;
    bool preparingForSleep_ = false;
    bool sleepAllowed_ = false;
};

} // namespace pellow
