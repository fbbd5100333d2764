/*
 * Plays timed announcements of lock sources into a ScreenLockState and checks that the device
 * manager sees one lock. The state's two signals feed the fixture's SystemEvents, which the
 * manager was given, so a step runs through to the manager's log and its delayed release. A lock
 * that lasts 20 s releases the device, and an unlock before that stops the release. The cases vary
 * who locks, who unlocks and who disappears, over 60 virtual seconds.
 */
#include "SwitchingFixture.h"

#include "platform/linux/desktop/ScreenLockState.h"
#include "support/CaseName.h"

using namespace pellow;
using namespace pellow::test;

namespace {

// What the lock sources of a desktop announce, merged into one lock, as the
// device manager sees it: a release 20 s after a lock that is still held.
struct Step {
    // Counted from the end of startIdle(). Steps must be in time order, as the clock is advanced
    // by the difference to the step before.
    double at; // seconds
    enum Kind { Report, AtStart, Request, Vanish } kind;
    QString source;
    bool locked = false;
};

struct LockCase {
    const char *name;
    std::vector<Step> steps;
    QStringList seen; // the "seen" lines, in order
    // Same scale and same -1 as publishedAt() gives, so the two are compared directly.
    double releaseAt; // seconds; -1 for none
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name; without it a
// failure would show the raw bytes of the struct.
void PrintTo(const LockCase &c, std::ostream *os)
{
    *os << c.name;
}

class ScreenLockSources : public SwitchingTest, public testing::WithParamInterface<LockCase> {};

TEST_P(ScreenLockSources, oneLockWhateverAnnouncesIt)
{
    const LockCase &c = GetParam();
    store.addDevice("A", true);
    startIdle();
    ScreenLockState state;
    // Sender and receiver live in one thread, so the signals are delivered within the call that
    // raises them, at the step's own virtual time.
    QObject::connect(&state, &ScreenLockState::locked, &events, &SystemEvents::screenLocked);
    QObject::connect(&state, &ScreenLockState::unlocked, &events, &SystemEvents::screenUnlocked);

    double now = 0;
    for (const Step &step : c.steps) {
        advance(step.at - now);
        now = step.at;
        switch (step.kind) {
        case Step::Report:
            state.report(step.source, step.locked);
            break;
        case Step::AtStart:
            state.readAtStart(step.source, step.locked);
            break;
        case Step::Request:
            state.request(step.source, step.locked);
            break;
        case Step::Vanish:
            state.vanished(step.source);
            break;
        }
    }
    // Fills up to 60 s, long enough for a release that should not happen to show: the latest one
    // expected is at 30 s.
    advance(60 - now);

    EXPECT_EQ(managerLog(log::Level::Info).filter(QStringLiteral(" seen: ")), c.seen);
    EXPECT_EQ(publishedAt(QStringLiteral("Screen lock: releasing...")), c.releaseAt);
    EXPECT_EQ(store.operations.size(), c.releaseAt < 0 ? 0 : 1);
}

const QString logind = QStringLiteral("logind");
const QString gnome = QStringLiteral("org.gnome.ScreenSaver");
const QString xscreensaver = QStringLiteral("xscreensaver");

// A joining source does not restart the wait: logind at 0 s and gnome at 2 s release at 20 s, not
// 22 s. An Unlock signal does not end a lock that a locker still reports, while a locker that
// reports locked and then unlocked also ends logind's request. A lock read at start starts no
// wait, yet its end at 30 s is still logged. After an unlock at 5 s, a lock at 10 s releases at 30
// s.
INSTANTIATE_TEST_SUITE_P(
    Desktops, ScreenLockSources,
    testing::Values(
        LockCase{"lockedHintAndScreensaverAreOneLock",
                 {{0, Step::Report, logind, true}, {2, Step::Report, gnome, true}},
                 {"Screen lock seen: logind"},
                 20},
        LockCase{"logindLockSignalAlone", {{0, Step::Request, logind, true}}, {"Screen lock seen: logind Lock"}, 20},
        LockCase{"repeatedLockSignalsAreOneLock",
                 {{0, Step::Request, logind, true}, {5, Step::Request, logind, true}, {9, Step::Report, gnome, true}},
                 {"Screen lock seen: logind Lock"},
                 20},
        LockCase{"logindUnlockSignalEndsItsLock",
                 {{0, Step::Request, logind, true}, {10, Step::Request, logind, false}},
                 {"Screen lock seen: logind Lock", "Screen unlock seen: logind Unlock"},
                 -1},
        // logind asked, the locker locked and the user unlocked it there: no Unlock signal comes.
        LockCase{"lockerAnswersTheLockSignal",
                 {{0, Step::Request, logind, true},
                  {1, Step::Report, xscreensaver, true},
                  {8, Step::Report, xscreensaver, false}},
                 {"Screen lock seen: logind Lock", "Screen unlock seen: xscreensaver"},
                 -1},
        LockCase{"unlockSignalWhileTheLockerStillHoldsTheLock",
                 {{0, Step::Report, gnome, true}, {1, Step::Request, logind, true}, {3, Step::Request, logind, false}},
                 {"Screen lock seen: org.gnome.ScreenSaver"},
                 20},
        LockCase{"lockedWhileAnySourceSaysSo",
                 {{0, Step::Report, gnome, true}, {1, Step::Report, logind, true}, {4, Step::Report, gnome, false}},
                 {"Screen lock seen: org.gnome.ScreenSaver"},
                 20},
        LockCase{"lockerThatVanishesWhileLockedIsAnUnlock",
                 {{0, Step::Report, xscreensaver, true}, {5, Step::Vanish, xscreensaver}},
                 {"Screen lock seen: xscreensaver", "Screen unlock seen: xscreensaver is gone"},
                 -1},
        LockCase{"logindThatVanishesEndsItsLockSignal",
                 {{0, Step::Request, logind, true}, {5, Step::Vanish, logind}},
                 {"Screen lock seen: logind Lock", "Screen unlock seen: logind is gone"},
                 -1},
        LockCase{"vanishingLockerWhileAnotherStillLocks",
                 {{0, Step::Report, gnome, true}, {1, Step::Report, logind, true}, {5, Step::Vanish, gnome}},
                 {"Screen lock seen: org.gnome.ScreenSaver"},
                 20},
        LockCase{"stateReadAtStartIsNoEvent",
                 {{0, Step::AtStart, gnome, true}, {30, Step::Report, gnome, false}},
                 {"Screen unlock seen: org.gnome.ScreenSaver"},
                 -1},
        LockCase{"lockAgainAfterAnUnlockCountsFromTheNewLock",
                 {{0, Step::Report, gnome, true}, {5, Step::Report, gnome, false}, {10, Step::Report, logind, true}},
                 {"Screen lock seen: org.gnome.ScreenSaver", "Screen unlock seen: org.gnome.ScreenSaver",
                  "Screen lock seen: logind"},
                 30}),
    pellow::test::CaseName());

} // namespace
