/*
 * Tests the store of managed Bluetooth devices with preferences in a temporary directory, a fake
 * worker client, a virtual clock and captured logs. A test writes addresses and names to the
 * preferences first and then builds the store, which loads them as it is constructed. Connects,
 * unregisters and scans reach the fake worker on another thread, and their answers come back only
 * while the test runs the clock on its own thread. So a test sets the worker's answer, queues the
 * work, runs the clock until the completion has come, and then checks flags and logs.
 */
#include "bluetooth/BluetoothPeripheralStore.h"
#include "FakeWorkerClient.h"
#include "core/Preferences.h"
#include "core/VirtualClock.h"
#include "support/LogCapture.h"

#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

using namespace pellow;
using Kind = BluetoothWorkerResult::Kind;
using Level = log::Level;
using test::FakeWorkerClient;

namespace {

const QString kCategory = QStringLiteral("BluetoothConnector");

class BluetoothPeripheralStoreTest : public ::testing::Test {
protected:
    // Must run before makeStore or loadPeripherals, since the store takes the values over at a
    // load. An invalid names value leaves names stored earlier as they are.
    void manage(const QVariant &addresses, const QVariant &names = {})
    {
        preferences.setValue(PreferenceKeys::managedDeviceAddresses, addresses);
        if (names.isValid())
            preferences.setValue(PreferenceKeys::deviceNames, names);
    }

    std::unique_ptr<BluetoothPeripheralStore> makeStore()
    {
        return std::make_unique<BluetoothPeripheralStore>(preferences, worker, clock);
    }

    // Comes before the preferences because their path is made from it: members are built in this
    // order and destroyed in reverse, so the directory outlives them.
    QTemporaryDir dir;
    Preferences preferences{dir.filePath(QStringLiteral("prefs.json"))};
    FakeWorkerClient worker;
    VirtualClock clock;
    test::LogCapture logs;
};

// The order matters: tests reach these devices by index and expect the store to keep them in this
// order.
const QStringList kThree{QStringLiteral("AA:01"), QStringLiteral("AA:02"), QStringLiteral("AA:03")};

} // namespace

TEST_F(BluetoothPeripheralStoreTest, loadFollowsTheStoredOrderAndNameRules)
{
    struct Case {
        const char *name;
        QVariant addresses;
        QVariant names;
        QList<BluetoothPeripheral> expected;
    };
    // BB:99 has a name but is in no address list, so it must not turn up among the loaded devices.
    const QVariantMap names{{QStringLiteral("AA:01"), QStringLiteral("Magic Keyboard")},
                            {QStringLiteral("AA:03"), QStringLiteral("Magic Mouse")},
                            {QStringLiteral("BB:99"), QStringLiteral("Not managed")}};
    QVariantMap foreign = names;
    // A single number among the texts makes the whole map unusable, so even AA:01, whose own name
    // is fine, falls back to its address.
    foreign.insert(QStringLiteral("AA:02"), 7.0);
    const Case cases[] = {
        {"nothing stored", {}, {}, {}},
        {"not a list of texts", QVariant(true), names, {}},
        {"names where known, else the address",
         kThree,
         names,
         {{"AA:01", "Magic Keyboard", false}, {"AA:02", "AA:02", false}, {"AA:03", "Magic Mouse", false}}},
        {"one value that is no text empties the map",
         kThree,
         foreign,
         {{"AA:01", "AA:01", false}, {"AA:02", "AA:02", false}, {"AA:03", "AA:03", false}}},
        {"names that are no map",
         QStringList{QStringLiteral("AA:03")},
         QVariant(QStringLiteral("Magic Mouse")),
         {{"AA:03", "AA:03", false}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the case before stored; manage would otherwise leave its names in place for
        // a case that has none.
        preferences.removeDomain();
        manage(c.addresses.isValid() ? c.addresses : QVariant(), c.names);
        // The case with nothing stored needs the key to be absent, not set to an invalid value as
        // manage has just done.
        if (!c.addresses.isValid())
            preferences.remove(PreferenceKeys::managedDeviceAddresses);
        // Has to come before the store is built, because the load that writes the checked entry
        // happens during construction.
        logs.clear();
        const auto store = makeStore();
        EXPECT_EQ(store->peripherals(), c.expected);
        EXPECT_EQ(logs.messages(kCategory, Level::Info),
                  QStringList{QStringLiteral("loaded %1 managed Bluetooth devices").arg(c.expected.size())});
    }
}

TEST_F(BluetoothPeripheralStoreTest, connectionStatusCountsTheFlags)
{
    // With no managed device the status is allDisconnected, although no device is then without a
    // connection either.
    EXPECT_EQ(makeStore()->connectionStatus(), ConnectionStatus::allDisconnected);
    manage(kThree);
    const auto store = makeStore();
    const std::pair<int, ConnectionStatus> cases[] = {{0, ConnectionStatus::allDisconnected},
                                                      {1, ConnectionStatus::partial},
                                                      {2, ConnectionStatus::partial},
                                                      {3, ConnectionStatus::allConnected}};
    for (const auto &[connected, status] : cases) {
        // Loading again resets the flags, so each case counts from zero: two marks of three
        // devices give partial, three give allConnected.
        store->loadPeripherals();
        for (int i = 0; i < connected; ++i)
            store->markConnected(kThree.at(i));
        EXPECT_EQ(store->connectionStatus(), status) << connected;
        EXPECT_EQ(store->hasConnectedPeripheral(), connected > 0);
    }
}

TEST_F(BluetoothPeripheralStoreTest, markingAnnouncesOnlyRealChangesAndHopsToTheMainThread)
{
    manage(kThree);
    const auto store = makeStore();
    QSignalSpy changes(store.get(), &BluetoothPeripheralStore::peripheralsChanged);

    store->markConnected(QStringLiteral("BB:99"));    // not managed
    store->markDisconnected(QStringLiteral("AA:01")); // already so
    EXPECT_EQ(changes.count(), 0);
    store->markConnected(QStringLiteral("AA:01"));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(store->peripherals().first().isConnected);

    // The join ends the other thread before the next check, so an unchanged flag means the change
    // is waiting on the clock and not that the call has yet to run.
    std::thread([&] { store->markConnected(QStringLiteral("AA:02")); }).join();
    EXPECT_FALSE(store->peripherals().at(1).isConnected); // not yet: it waits for the main thread
    clock.runPending();
    EXPECT_TRUE(store->peripherals().at(1).isConnected);
    // One signal for AA:01 and one for AA:02; the two marks without effect added none.
    EXPECT_EQ(changes.count(), 2);

    // A load forgets every flag.
    store->loadPeripherals();
    EXPECT_EQ(store->connectionStatus(), ConnectionStatus::allDisconnected);
}

// Only a success sets the flag. Any other result clears it, even when the device was marked
// connected before, and is logged as an error without the kind of failure.
TEST_F(BluetoothPeripheralStoreTest, connectSetsTheFlagByResultBeforeTheCompletion)
{
    struct Case {
        BluetoothWorkerResult result;
        bool connected;
        Level level;
        const char *log;
    };
    const Case cases[] = {
        {BluetoothWorkerResult::success(), true, Level::Info, "connect: SUCCESS Magic Keyboard"},
        {BluetoothWorkerResult::failed(1), false, Level::Error, "connect: FAILED Magic Keyboard"},
        {BluetoothWorkerResult::notFound(), false, Level::Error, "connect: FAILED Magic Keyboard"},
        {BluetoothWorkerResult::bluetoothOff(), false, Level::Error, "connect: FAILED Magic Keyboard"},
        {BluetoothWorkerResult::timedOut(), false, Level::Error, "connect: FAILED Magic Keyboard"},
    };
    manage(QStringList{QStringLiteral("AA:01")},
           QVariantMap{{QStringLiteral("AA:01"), QStringLiteral("Magic Keyboard")}});
    const auto store = makeStore();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.log);
        // Start from the other state, so the flag must move.
        c.connected ? store->markDisconnected(QStringLiteral("AA:01")) : store->markConnected(QStringLiteral("AA:01"));
        worker.result = c.result;
        logs.clear();
        bool done = false;
        // Starts as the opposite of what is expected, so the check below can pass only if the
        // completion has read the flag.
        bool flagAtCompletion = !c.connected;
        // The completion reads the flag itself, which proves that the store has updated it before
        // calling back.
        store->queueConnect(store->peripherals().first(), [&] {
            done = true;
            flagAtCompletion = store->peripherals().first().isConnected;
        });
        ASSERT_TRUE(clock.runUntil([&] { return done; }));
        EXPECT_EQ(flagAtCompletion, c.connected);
        EXPECT_EQ(logs.messages(kCategory, c.level), QStringList{QString::fromLatin1(c.log)});
    }
    // Holds for the calls of all five cases: a connect gets 12 seconds and runs on a thread other
    // than the test's.
    for (const FakeWorkerClient::Call &call : worker.calls()) {
        EXPECT_EQ(call.command, BluetoothWorkerCommand::connect);
        EXPECT_EQ(call.address, QStringLiteral("AA:01"));
        EXPECT_DOUBLE_EQ(call.limit.count(), 12.0);
        EXPECT_NE(call.thread, std::this_thread::get_id());
    }
}

// A device the worker does not find counts as released, since there is nothing left to remove. A
// success clears the connected flag; a failure leaves it set.
TEST_F(BluetoothPeripheralStoreTest, unregisterSucceedsAlsoForAnUnknownDeviceAndKeepsTheFlagOnFailure)
{
    struct Case {
        BluetoothWorkerResult result;
        bool success;
        Level level;
        const char *log;
    };
    const Case cases[] = {
        {BluetoothWorkerResult::success(), true, Level::Info, "unregister: released Magic Mouse"},
        {BluetoothWorkerResult::notFound(), true, Level::Info, "unregister: released Magic Mouse"},
        {BluetoothWorkerResult::failed(70), false, Level::Error, "unregister: failed Magic Mouse"},
        {BluetoothWorkerResult::bluetoothOff(), false, Level::Error, "unregister: failed Magic Mouse"},
        {BluetoothWorkerResult::timedOut(), false, Level::Error, "unregister: failed Magic Mouse"},
    };
    manage(QStringList{QStringLiteral("AA:03")}, QVariantMap{{QStringLiteral("AA:03"), QStringLiteral("Magic Mouse")}});
    const auto store = makeStore();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.log);
        // Needed in each round, as a success in the round before has cleared the flag. The device
        // itself stays in the store's list after a successful unregister, so first() still finds
        // it.
        store->markConnected(QStringLiteral("AA:03"));
        worker.result = c.result;
        logs.clear();
        // Empty until the completion runs, which keeps an answer of false apart from no answer
        // yet.
        std::optional<bool> success;
        bool flagAtCompletion = false;
        store->queueUnregister(store->peripherals().first(), [&](bool ok) {
            success = ok;
            flagAtCompletion = store->peripherals().first().isConnected;
        });
        ASSERT_TRUE(clock.runUntil([&] { return success.has_value(); }));
        EXPECT_EQ(*success, c.success);
        EXPECT_EQ(flagAtCompletion, !c.success);
        EXPECT_EQ(logs.messages(kCategory, c.level), QStringList{QString::fromLatin1(c.log)});
    }
    // An unregister gets 8 seconds, less than the 12 of a connect.
    EXPECT_DOUBLE_EQ(worker.calls().front().limit.count(), 8.0);
    EXPECT_EQ(worker.calls().front().command, BluetoothWorkerCommand::unregister);
}

TEST_F(BluetoothPeripheralStoreTest, queuedWorkersRunOneAfterAnotherOffTheMainThread)
{
    manage(kThree);
    const auto store = makeStore();
    // Keeps the first call inside the fake worker, so that a second one started beside it would
    // show in the count.
    worker.hold();
    int completed = 0;
    for (const BluetoothPeripheral &device : store->peripherals())
        store->queueConnect(device, [&] { ++completed; });
    // Without this wait the count below could still be 0, because the call is made on another
    // thread.
    worker.waitForCalls(1);
    EXPECT_EQ(worker.calls().size(), 1u); // the others wait their turn
    worker.release();
    ASSERT_TRUE(clock.runUntil([&] { return completed == 3; }));
    // Covers the time after the release too, where the count of 1 above says nothing about
    // overlap.
    EXPECT_EQ(worker.maxRunning(), 1);
    const auto calls = worker.calls();
    ASSERT_EQ(calls.size(), 3u);
    // The calls arrive in the order in which they were queued, which is the stored order of the
    // devices.
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i].address, kThree.at(static_cast<qsizetype>(i)));
    EXPECT_EQ(store->connectionStatus(), ConnectionStatus::allConnected);
}

TEST_F(BluetoothPeripheralStoreTest, scanListsThePairedDevicesOffTheMainThreadAndAnswersOnIt)
{
    const QList<BluetoothPeripheral> paired{{"AA:01", "Magic Keyboard", true}, {"AA:02", "Magic Mouse", false}};
    worker.paired = paired;
    // No address is managed here: a scan reports what the worker lists, whatever the preferences
    // hold.
    const auto store = makeStore();
    std::optional<QList<BluetoothPeripheral>> listed;
    std::thread::id answeredOn;
    // The caller chooses the time limit, and it must reach the worker unchanged; the callback
    // notes its thread so that both ends of the hop can be checked.
    store->scanPairedDevices(Clock::Seconds(8.0), [&](const QList<BluetoothPeripheral> &devices) {
        listed = devices;
        answeredOn = std::this_thread::get_id();
    });
    worker.waitForCalls(1);
    ASSERT_TRUE(clock.runUntil([&] { return listed.has_value(); }));
    EXPECT_EQ(*listed, paired);
    EXPECT_EQ(answeredOn, std::this_thread::get_id());
    const FakeWorkerClient::Call call = worker.calls().front();
    EXPECT_EQ(call.command, BluetoothWorkerCommand::listPaired);
    EXPECT_DOUBLE_EQ(call.limit.count(), 8.0);
    EXPECT_NE(call.thread, std::this_thread::get_id());
}

// A name with two known words takes the symbol of the one that stands first in it, so "trackpad
// mouse" gets the trackpad's symbol. A name with no known word, or an empty one, gets the radio
// waves.
TEST(BluetoothPeripheralSymbol, firstMatchingWordIgnoringCase)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Magic Keyboard", "keyboard"},
        {"KEYBOARD with mouse", "keyboard"},
        {"Magic Trackpad", "rectangle.and.hand.point.up.left"},
        {"trackpad mouse", "rectangle.and.hand.point.up.left"},
        {"MX Mouse", "computermouse"},
        {"Headphones", "dot.radiowaves.left.and.right"},
        {"", "dot.radiowaves.left.and.right"},
    };
    for (const auto &[name, symbol] : cases)
        EXPECT_EQ(BluetoothPeripheralStore::symbolName(QString::fromLatin1(name)), QString::fromLatin1(symbol)) << name;
}
