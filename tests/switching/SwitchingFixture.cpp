/*
 * Builds a device manager on fakes and a virtual clock and records what it publishes. start()
 * hooks the recording to the manager's signals, advance() moves the time that drives it, and
 * clearRecords() begins a new record. Devices and settings go in first, then startIdle(), then the
 * operation under test.
 */
#include "SwitchingFixture.h"

namespace pellow {

void PrintTo(DeviceOwnershipState state, std::ostream *os)
{
    // Indexed by the enumerator's value, so the names must follow the enum's order and grow with
    // it.
    static const char *const names[] = {
        "unknown", "thisMac", "partiallyThisMac", "otherMac", "released", "switchingToThisMac", "releasing", "failed"};
    *os << names[static_cast<int>(state)];
}

} // namespace pellow

namespace pellow::test {

SwitchingTest::SwitchingTest() : prefs(dir.filePath(QStringLiteral("preferences.json")))
{
    registerDefaults(prefs);
}

void SwitchingTest::start()
{
    manager = std::make_unique<DeviceManager>(prefs, store, peer, notifier, waker, events, clock);
    QObject::connect(manager.get(), &DeviceManager::lastResultChanged, [this](const QString &t) {
        texts.append(t);
        textTimes.append((clock.monotonicNow() - recordsStart).count());
    });
    QObject::connect(manager.get(), &DeviceManager::ownershipStateChanged,
                     [this](DeviceOwnershipState s) { states.push_back(s); });
    QObject::connect(manager.get(), &DeviceManager::systemSleepHandled, [this] { ++sleepHandled; });
}

void SwitchingTest::startIdle()
{
    // Off only while the launch auto-connect comes due at 2 s, so it connects nothing; the test's
    // own choice is put back before it acts.
    const QVariant autoConnect = prefs.object(PreferenceKeys::autoConnect);
    setPreference(PreferenceKeys::autoConnect, false);
    start();
    advance(2.0);
    setPreference(PreferenceKeys::autoConnect, autoConnect);
    clearRecords();
}

void SwitchingTest::advance(double seconds)
{
    clock.advance(Clock::Seconds(seconds));
}

QStringList SwitchingTest::managerLog() const
{
    return logs.messages(QStringLiteral("DeviceManager"));
}

QStringList SwitchingTest::managerLog(log::Level level) const
{
    return logs.messages(QStringLiteral("DeviceManager"), level);
}

double SwitchingTest::publishedAt(const QString &text) const
{
    // The two lists grow together, so one index serves both; a repeated text gives its first time.
    const qsizetype index = texts.indexOf(text);
    return index < 0 ? -1 : textTimes.at(index);
}

void SwitchingTest::clearRecords()
{
    logs.clear();
    texts.clear();
    textTimes.clear();
    // Makes now the zero of textTimes: a text published 1.5 s later is recorded at 1.5.
    recordsStart = clock.monotonicNow();
    states.clear();
    store.operations.clear();
    peer.sent.clear();
    notifier.calls.clear();
    waker.wakes = 0;
    sleepHandled = 0;
}

} // namespace pellow::test
