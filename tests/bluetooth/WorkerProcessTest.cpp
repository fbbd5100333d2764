/*
 * Runs the pellow executable in worker mode against a mock BlueZ and checks what can be seen from
 * outside: the exit status, the two output streams and the calls that reached the mock. A test
 * usually puts adapters and devices into the mock, then starts a worker with one command as its
 * argument and, for connect and unregister, the device address on standard input. The worker is a
 * process of its own, so its effect on Bluetooth is read back from the mock's event list and
 * properties. The mock has to be running before a worker starts, and an adapter is added before
 * its devices.
 */
#include "MockBluez.h"

#include <gtest/gtest.h>

using pellow::test::MockBluez;

// The real pellow executable in worker mode against a mock BlueZ on a private bus.
namespace {

// Upper case is the form the mock and the listing use; some tests send it in lower case to show
// that the worker finds the device all the same.
const QString kAddress = QStringLiteral("AA:BB:CC:DD:EE:01");
const QString kAdapter = QStringLiteral("org.bluez.Adapter1");
const QString kDevice = QStringLiteral("org.bluez.Device1");
const QString kAgentPath = QStringLiteral("/com/pellow/worker/agent");
const QStringList kConnect{QStringLiteral("connect")};
const QStringList kUnregister{QStringLiteral("unregister")};
const QStringList kList{QStringLiteral("listPaired")};

class WorkerProcessTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no worker runs without its
    // mock.
    void SetUp() override { ASSERT_TRUE(bluez.start()); }

    // The events of the mock from the first one with that prefix on.
    QStringList eventsFrom(const QString &prefix) const
    {
        // Cuts off whatever came before the step of interest, but keeps everything after it, so an
        // unexpected later event still fails a comparison of the whole list.
        const QStringList all = bluez.events();
        for (qsizetype i = 0; i < all.size(); ++i)
            if (all.at(i).startsWith(prefix))
                return all.mid(i);
        // With no match the result is empty, which fails a comparison with a list of expected
        // events.
        return {};
    }

    // GoogleTest builds a new fixture for each test, so adapters, devices and events do not carry
    // over from one test to the next.
    MockBluez bluez;
};

} // namespace

TEST_F(WorkerProcessTest, exitStatusesAndErrorTexts)
{
    // Cases run in the order of their stage; each stage adds to the mock.
    enum Stage { noAdapter, adapter, deviceWhileOff };
    struct Case {
        const char *name;
        Stage stage;
        QStringList args;
        QByteArray input;
        int status;
        QByteArray error;
    };
    // The order of checks shows in the statuses: with the device present but the power off, empty
    // input still gives 64, the argument error, while a proper address gives 69. An address the
    // powered adapter does not know gives 66.
    const Case cases[] = {
        {"no adapter", noAdapter, kConnect, kAddress.toUtf8(), 69, "No Bluetooth adapter\n"},
        {"no command", adapter, {}, {}, 64, "Invalid Bluetooth worker arguments\n"},
        {"two arguments",
         adapter,
         {QStringLiteral("listPaired"), QStringLiteral("extra")},
         {},
         64,
         "Invalid Bluetooth worker arguments\n"},
        {"wrong letter case", adapter, {QStringLiteral("ListPaired")}, {}, 64, "Invalid Bluetooth worker arguments\n"},
        {"unknown device", adapter, kUnregister, kAddress.toUtf8(), 66, "Device not found\n"},
        {"empty input while off", deviceWhileOff, kConnect, {}, 64, "Missing Bluetooth device address\n"},
        {"connect while off", deviceWhileOff, kConnect, kAddress.toUtf8(), 69, "Bluetooth is off\n"},
        {"unregister while off", deviceWhileOff, kUnregister, kAddress.toUtf8(), 69, "Bluetooth is off\n"},
    };
    // Holds the stage the mock is in now. Stages only add to the mock, so the cases have to stay
    // sorted by stage: the case without an adapter could not run after one was added.
    Stage stage = noAdapter;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Acts on the change of stage only. The second case adds the adapter, the third to fifth
        // reuse it, and the sixth adds the device and switches the power off.
        if (stage != c.stage && c.stage == adapter)
            bluez.addAdapter();
        if (stage != c.stage && c.stage == deviceWhileOff) {
            bluez.addDevice(kAddress, QStringLiteral("Keyboard"), true);
            bluez.updateProperties(QStringLiteral("/org/bluez/hci0"), kAdapter, {{QStringLiteral("Powered"), false}});
        }
        stage = c.stage;
        const MockBluez::Run run = bluez.runWorker(c.args, c.input);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.err, c.error);
        EXPECT_TRUE(run.out.isEmpty());
    }
}

TEST_F(WorkerProcessTest, withoutTheBluetoothServiceConnectEndsInOrder)
{
    // A changed copy of the environment: the system bus address names a socket that does not
    // exist, so the worker cannot reach a bus, while the mock stays as it was.
    QProcessEnvironment env = bluez.bus.environment();
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    const MockBluez::Run connect = bluez.runWorker(kConnect, kAddress.toUtf8(), env);
    EXPECT_EQ(connect.status, 69);
    EXPECT_EQ(connect.err, "Bluetooth service unavailable\n");
    // Listing treats an unreachable service as nothing paired, with status 0 and no error text,
    // where connect fails with 69.
    const MockBluez::Run list = bluez.runWorker(kList, {}, env);
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.out, "[]");
    EXPECT_TRUE(list.err.isEmpty());
}

TEST_F(WorkerProcessTest, listPairedListsThePairedDevicesOfTheDefaultAdapterInAddressOrder)
{
    // hci1 is added first and the devices in the order 03, 01, 02, so the expected output cannot
    // come from the order of adding: it needs hci0 as the default adapter and a sort by address.
    bluez.addAdapter(QStringLiteral("hci1"));
    bluez.addAdapter(QStringLiteral("hci0"));
    bluez.addDevice(QStringLiteral("AA:BB:CC:DD:EE:03"), QStringLiteral("Magic Mouse"), true, true);
    bluez.addDevice(QStringLiteral("AA:BB:CC:DD:EE:01"), QStringLiteral("Magic Keyboard"), true);
    const QString blank = bluez.addDevice(QStringLiteral("AA:BB:CC:DD:EE:02"), QStringLiteral("Trackpad"), true);
    // An alias of nothing but spaces does not count as a name; the listing shows "Trackpad", the
    // name the device was added with.
    bluez.updateProperties(blank, kDevice, {{QStringLiteral("Alias"), QStringLiteral("  ")}});
    bluez.addDevice(QStringLiteral("AA:BB:CC:DD:EE:04"), QStringLiteral("Not paired"), false);
    bluez.addDevice(QStringLiteral("AA:BB:CC:DD:EE:05"), QStringLiteral("Other adapter"), true, false,
                    QStringLiteral("hci1"));
    // Listing does not care about power.
    bluez.updateProperties(QStringLiteral("/org/bluez/hci0"), kAdapter, {{QStringLiteral("Powered"), false}});

    const MockBluez::Run run = bluez.runWorker(kList);
    EXPECT_EQ(run.status, 0);
    // 04 is left out because it is not paired, and 05 because it belongs to hci1.
    EXPECT_EQ(run.out, QByteArray(R"([{"id":"AA:BB:CC:DD:EE:01","name":"Magic Keyboard","isConnected":false},)"
                                  R"({"id":"AA:BB:CC:DD:EE:02","name":"Trackpad","isConnected":false},)"
                                  R"({"id":"AA:BB:CC:DD:EE:03","name":"Magic Mouse","isConnected":true}])"));
    EXPECT_TRUE(run.err.isEmpty());
}

TEST_F(WorkerProcessTest, listPairedWithNothingPairedOrNoAdapterIsAnEmptyList)
{
    // First with no adapter at all, then with an adapter whose one device is not paired; both give
    // the same empty array.
    EXPECT_EQ(bluez.runWorker(kList).out, "[]");
    bluez.addAdapter();
    bluez.addDevice(kAddress, QStringLiteral("Keyboard"), false);
    const MockBluez::Run run = bluez.runWorker(kList);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "[]");
}

TEST_F(WorkerProcessTest, aConnectedDeviceIsLeftAlone)
{
    bluez.addAdapter();
    bluez.addDevice(kAddress, QStringLiteral("Keyboard"), true, true);
    const MockBluez::Run run = bluez.runWorker(kConnect, kAddress.toLower().toUtf8());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Already connected\n");
    // The trailing space makes this match a Connect call with its address, as the other tests see
    // it in the event list.
    EXPECT_FALSE(bluez.events().join(QLatin1Char(' ')).contains(QStringLiteral("Connect ")));
}

TEST_F(WorkerProcessTest, aPairedDeviceIsTrustedAndConnectedWithoutAnAgent)
{
    bluez.addAdapter();
    const QString device = bluez.addDevice(kAddress, QStringLiteral("Keyboard"), true);
    // The spaces and the line break around the address must be trimmed by the worker, or the
    // device would not be found.
    const MockBluez::Run run = bluez.runWorker(kConnect, "  " + kAddress.toUtf8() + "\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Attempt 1: openConnection=0, connected=true\n");
    EXPECT_TRUE(bluez.property(device, kDevice, QStringLiteral("Connected")).toBool());
    // Trusting leaves no entry in the event list, so it is checked through the property. The exact
    // list below also rules out discovery, pairing and an agent for a device that is already
    // paired.
    EXPECT_TRUE(bluez.property(device, kDevice, QStringLiteral("Trusted")).toBool());
    EXPECT_EQ(bluez.events(), QStringList{QStringLiteral("Connect ") + kAddress});
}

// The list fetched at the start answers the reads before the attempt; a device
// it shows trusted is connected without being trusted again first.
TEST_F(WorkerProcessTest, aTrustedDeviceIsConnectedStraightAway)
{
    bluez.addAdapter();
    const QString device = bluez.addDevice(kAddress, QStringLiteral("Keyboard"), true);
    bluez.updateProperties(device, kDevice, {{QStringLiteral("Trusted"), true}});
    const MockBluez::Run run = bluez.runWorker(kConnect, kAddress.toUtf8());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Attempt 1: openConnection=0, connected=true\n");
    EXPECT_EQ(bluez.events(), QStringList{QStringLiteral("Connect ") + kAddress});
}

TEST_F(WorkerProcessTest, anOutOfRangeDeviceIsNotedAndTriedAnyway)
{
    bluez.addAdapter();
    const QString device = bluez.addDevice(kAddress, QStringLiteral("Keyboard"), true);
    bluez.mock(QStringLiteral("MoveOutOfRange"), {device});
    const MockBluez::Run run = bluez.runWorker(kConnect, kAddress.toUtf8());
    EXPECT_EQ(run.status, 0);
    // Being out of range is a note on standard output, not an error: the attempt follows and its
    // success decides the status.
    EXPECT_EQ(run.out, "Not in range yet\nAttempt 1: openConnection=0, connected=true\n");
}

// One real pause of the worker: the retry after a BlueZ error, with its code.
TEST_F(WorkerProcessTest, aFailedConnectIsRetriedWithTheErrorsCode)
{
    bluez.addAdapter();
    const QString device = bluez.addDevice(kAddress, QStringLiteral("Keyboard"), true);
    // The mock fails one Connect with this error and lets the next through. The first attempt
    // therefore reports code 1, the second code 0, and the run as a whole still ends with status
    // 0.
    bluez.mock(QStringLiteral("FailConnect"), {device, 1, QStringLiteral("org.bluez.Error.Failed")});
    const MockBluez::Run run = bluez.runWorker(kConnect, kAddress.toUtf8());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Attempt 1: openConnection=1, connected=false\nAttempt 2: openConnection=0, connected=true\n");
    EXPECT_TRUE(run.err.isEmpty());
}

// The state after a release: BlueZ no longer knows the device until discovery sees it.
TEST_F(WorkerProcessTest, aDeviceUnknownToBluezIsDiscoveredPairedThroughTheAgentAndConnected)
{
    bluez.addAdapter();
    bluez.mock(QStringLiteral("AddDeviceOnDiscovery"),
               {QStringLiteral("hci0"), kAddress, QStringLiteral("Magic Trackpad")});
    // The path follows from the address alone, so the pairing method can be set before discovery
    // has made the device appear.
    const QString device = MockBluez::devicePath(kAddress);
    // Before the real confirmation the mock tries two calls the agent must refuse.
    bluez.mock(QStringLiteral("SetPairingMethod"), {device, QStringLiteral("probe")});

    const MockBluez::Run run = bluez.runWorker(kConnect, kAddress.toUtf8());
    EXPECT_EQ(run.status, 0) << run.err.constData();
    EXPECT_EQ(run.out, "Attempt 1: openConnection=0, connected=true\n");
    // The order is part of the check. Discovery is still running during Pair and stops before
    // Connect; the agent is registered before Pair and goes away last. In between it refuses a
    // call from a stranger and one for another device, then accepts the confirmation for this one.
    EXPECT_EQ(eventsFrom(QStringLiteral("SetDiscoveryFilter")),
              (QStringList{QStringLiteral("SetDiscoveryFilter Transport=bredr"), QStringLiteral("StartDiscovery"),
                           QStringLiteral("RegisterAgent ") + kAgentPath + QStringLiteral(" NoInputNoOutput"),
                           QStringLiteral("Pair ") + kAddress + QStringLiteral(" discovering=True"),
                           QStringLiteral("stranger rejected"), QStringLiteral("other device rejected"),
                           QStringLiteral("confirm accepted"), QStringLiteral("StopDiscovery"),
                           QStringLiteral("Connect ") + kAddress, QStringLiteral("UnregisterAgent ") + kAgentPath}));
    EXPECT_TRUE(bluez.property(device, kDevice, QStringLiteral("Paired")).toBool());
    EXPECT_TRUE(bluez.property(device, kDevice, QStringLiteral("Trusted")).toBool());
    EXPECT_TRUE(bluez.property(device, kDevice, QStringLiteral("Connected")).toBool());
}

TEST_F(WorkerProcessTest, aPairingThatAsksForAPinCodeFailsTheAttemptWithAClearLine)
{
    bluez.addAdapter();
    const QString device = bluez.addDevice(kAddress, QStringLiteral("Old Keyboard"), false);
    bluez.mock(QStringLiteral("SetPairingMethod"), {device, QStringLiteral("pin")});
    // Started by hand instead of through runWorker, because this worker does not end by itself
    // after the failed attempt.
    QProcess worker;
    bluez.startWorker(worker, kConnect, kAddress.toUtf8(), bluez.bus.environment());
    // The first attempt is enough; the worker would go on retrying.
    QByteArray out;
    // Output may arrive in pieces, so it is collected until the attempt shows up. The loop also
    // ends when nothing comes for 15 seconds or the worker exits, and the check below then fails
    // with what was read.
    while (!out.contains("Attempt 1") && worker.waitForReadyRead(15000))
        out += worker.readAllStandardOutput();
    worker.kill();
    worker.waitForFinished(2000);
    // Only the start is compared, since output of a further attempt may follow. Code 13 sets this
    // failure apart from the 1 of a plain BlueZ failure.
    EXPECT_TRUE(
        out.startsWith("Pairing needs a PIN code, which Pellow cannot enter; pair the device once in the "
                       "system's Bluetooth settings\nAttempt 1: openConnection=13, connected=false\n"))
        << out.constData();
    EXPECT_TRUE(bluez.events().contains(QStringLiteral("pin rejected")));
}

TEST_F(WorkerProcessTest, unregisterRemovesTheDevice)
{
    bluez.addAdapter();
    const QString device = bluez.addDevice(kAddress, QStringLiteral("Keyboard"), true, true);
    const MockBluez::Run run = bluez.runWorker(kUnregister, kAddress.toLower().toUtf8() + "\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Removed pairing\n");
    // The event names the device by its object path, not by its address as Connect and Pair do.
    EXPECT_EQ(bluez.events(), QStringList{QStringLiteral("RemoveDevice ") + device});
    // A second run finds the device gone and gives 66, so the removal took effect in the mock and
    // was not just reported.
    EXPECT_EQ(bluez.runWorker(kUnregister, kAddress.toUtf8()).status, 66);
}

TEST_F(WorkerProcessTest, unregisterWithoutARemovalMethodIsStatus70)
{
    bluez.addAdapter();
    bluez.addDevice(kAddress, QStringLiteral("Keyboard"), true);
    // Takes the removal method away from the adapter while the device stays known, so the worker
    // gets past its lookup and ends with 70 instead of 66.
    bluez.mock(QStringLiteral("DropRemoveDevice"), {QStringLiteral("/org/bluez/hci0")});
    const MockBluez::Run run = bluez.runWorker(kUnregister, kAddress.toUtf8());
    EXPECT_EQ(run.status, 70);
    EXPECT_EQ(run.err, "Remove selector unavailable\n");
}
