#pragma once

#include <QHash>
#include <QObject>
#include <QString>

namespace pellow {

// One lock state from every source that announces locks, so each lock and
// each unlock is seen once whoever announces it. State sources (logind's
// LockedHint, a screensaver's ActiveChanged, xscreensaver's watch) say whether
// they are locked: the screen is locked while any of them says so. logind's
// Lock and Unlock signals are requests to the lockers: a Lock counts until its
// Unlock, or until a state source reports a change, whose word then holds.
// A source that goes away while locked says unlocked.
class ScreenLockState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    bool isLocked() const { return locked_; }

    // A change the source reported as it happened.
    void report(const QString &source, bool locked);
    // The source's state read at start: it moves the state but is no event.
    void readAtStart(const QString &source, bool locked);
    // source: who asked; its own state, if it has one, goes under the same name.
    void request(const QString &source, bool lock);
    // Also ends a request the source made.
    void vanished(const QString &source);

Q_SIGNALS:
    void locked();
    void unlocked();

private:
    void set(const QString &source, bool locked, bool announce, const QString &why);

    QHash<QString, bool> states_;
    QString requestedBy_;
    bool locked_ = false;
};

} // namespace pellow
