/*
 * Tests the client that runs Bluetooth work in a child process, using real processes. Most tests
 * start a small script that plays the worker, and the last one starts the real program against a
 * mock BlueZ. Scripts take their orders from environment variables, which a child inherits, so
 * these must be set before the client runs. Each test then compares the result with the captured
 * log entries, where a worker's standard output appears as Info and its error output as Error. The
 * environment must name the fixture directory and the program.
 */
#include "bluetooth/BluetoothWorkerClient.h"
#include "MockBluez.h"
#include "support/LogCapture.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <future>
#include <thread>

using namespace pellow;
using Kind = BluetoothWorkerResult::Kind;
using Level = log::Level;

// The client against small programs that play the worker, some of them badly.
namespace {

const QString kCategory = QStringLiteral("BluetoothWorker");

QString fixture(const char *name)
{
    return qEnvironmentVariable("PELLOW_FIXTURES") + QStringLiteral("/worker/") + QLatin1String(name);
}

// Sets up the next start of the scripted worker. The values live in this process's environment and
// stay until they are set again, so each case sets all three.
void script(const QByteArray &out, const QByteArray &err, int status = 0)
{
    qputenv("WORKER_STDOUT", out);
    qputenv("WORKER_STDERR", err);
    qputenv("WORKER_STATUS", QByteArray::number(status));
}

// A new fixture is made for each test, so captured logs do not carry over, while environment
// variables do.
class BluetoothWorkerClientTest : public ::testing::Test {
protected:
    QStringList infos() const { return logs.messages(kCategory, Level::Info); }
    QStringList errors() const { return logs.messages(kCategory, Level::Error); }

    test::LogCapture logs;
    BluetoothWorkerClient scripted{fixture("scripted-worker.sh")};
    // Generous for scripts that exit by themselves; tests of the time limit pass their own,
    // shorter one.
    const Clock::Seconds limit{10.0};
};

} // namespace

// Statuses 0, 66 and 69 have results of their own, and any other status here becomes a failure
// that carries the number, such as 70 to failed(70).
TEST_F(BluetoothWorkerClientTest, exitStatusesMapToResultsAndOutputsAreLoggedTrimmed)
{
    struct Case {
        QByteArray out;
        QByteArray err;
        int status;
        BluetoothWorkerResult result;
        QStringList infos;
        QStringList errors;
    };
    // The status alone decides the result: error output beside status 0 is logged as an error but
    // still a success. Output that is only white space gives no entry, and neither does output
    // that is not valid UTF-8.
    const Case cases[] = {
        {"Attempt 1: openConnection=5, connected=false\nAttempt 2: openConnection=0, connected=true\n",
         "",
         0,
         BluetoothWorkerResult::success(),
         // One log line: the worker's line break is shown escaped.
         {"Bluetooth worker connect: Attempt 1: openConnection=5, connected=false\\n"
          "Attempt 2: openConnection=0, connected=true"},
         {}},
        {"", "Connect failed\n", 1, BluetoothWorkerResult::failed(1), {}, {"Bluetooth worker connect: Connect failed"}},
        {"",
         "Remove selector unavailable\n",
         70,
         BluetoothWorkerResult::failed(70),
         {},
         {"Bluetooth worker connect: Remove selector unavailable"}},
        {"",
         "Device not found\n",
         66,
         BluetoothWorkerResult::notFound(),
         {},
         {"Bluetooth worker connect: Device not found"}},
        {"",
         "Bluetooth is off\n",
         69,
         BluetoothWorkerResult::bluetoothOff(),
         {},
         {"Bluetooth worker connect: Bluetooth is off"}},
        {"Already connected\n",
         "late warning",
         0,
         BluetoothWorkerResult::success(),
         {"Bluetooth worker connect: Already connected"},
         {"Bluetooth worker connect: late warning"}},
        {" \n\t", "\n", 3, BluetoothWorkerResult::failed(3), {}, {}},
        {"\xff\xfe not UTF-8", "", 0, BluetoothWorkerResult::success(), {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        logs.clear();
        script(c.out, c.err, c.status);
        EXPECT_EQ(scripted.run(BluetoothWorkerCommand::connect, QStringLiteral("AA"), limit), c.result);
        EXPECT_EQ(infos(), c.infos);
        EXPECT_EQ(errors(), c.errors);
    }
}

// The script reports its arguments and its input, and the client logs that report, which is how
// the test sees them. The address travels through the input and not on the command line.
TEST_F(BluetoothWorkerClientTest, theChildGetsTheFlagTheCommandAndTheBareAddress)
{
    BluetoothWorkerClient client(fixture("echo-input.sh"));
    EXPECT_EQ(client.run(BluetoothWorkerCommand::unregister, QStringLiteral("AA:BB:CC:DD:EE:01"), limit),
              BluetoothWorkerResult::success());
    EXPECT_EQ(infos(),
              QStringList{QStringLiteral(
                  "Bluetooth worker unregister: args=--pellow-bluetooth-worker unregister input=[AA:BB:CC:DD:EE:01]")});
}

TEST_F(BluetoothWorkerClientTest, aWorkerThatNeverExitsIsTerminatedAtTheTimeLimit)
{
    BluetoothWorkerClient client(fixture("never-exits.sh"));
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_EQ(client.run(BluetoothWorkerCommand::connect, QStringLiteral("AA"), Clock::Seconds(0.3)),
              BluetoothWorkerResult::timedOut());
    // The lower bound shows that the client waited the full 0.3 s. The upper one lies below 1300
    // ms, the moment at which SIGKILL would follow, so the worker must have ended before that.
    EXPECT_GE(elapsed.elapsed(), 300);
    EXPECT_LT(elapsed.elapsed(), 1200); // SIGTERM was enough
    EXPECT_EQ(errors(), QStringList{QStringLiteral("Bluetooth worker timed out during connect")});
    EXPECT_TRUE(infos().isEmpty());
}

TEST_F(BluetoothWorkerClientTest, aWorkerThatIgnoresSigtermIsKilledASecondLater)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    // The script writes its process id to this file, so the test can look for the process after
    // the client has returned.
    qputenv("WORKER_PID_FILE", QFile::encodeName(pidFile));
    BluetoothWorkerClient client(fixture("ignores-term.sh"));
    QElapsedTimer elapsed;
    elapsed.start();
    EXPECT_TRUE(client.listPaired(Clock::Seconds(0.3)).isEmpty());
    // The limit of 300 ms plus the second of grace after SIGTERM makes 1300 ms; an earlier return
    // would mean that the grace was cut short.
    EXPECT_GE(elapsed.elapsed(), 1300);
    EXPECT_LT(elapsed.elapsed(), 2600);
    EXPECT_EQ(errors(), QStringList{QStringLiteral("Bluetooth worker timed out during listPaired")});

    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = file.readAll().trimmed().toInt();
    // An id of 0 would make the kill below address the test's own process group, which exists, and
    // so the check would say nothing about the worker.
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing and only asks whether the process exists. A killed child that nobody
    // has waited for still counts as existing, so ESRCH shows that the client has collected it as
    // well.
    EXPECT_EQ(::kill(pid, 0), -1); // killed and reaped
    EXPECT_EQ(errno, ESRCH);
}

// Quit while a worker runs: it is stopped as at its time limit (this one only
// by SIGKILL), the wait returns, and no later run starts a worker.
TEST_F(BluetoothWorkerClientTest, stoppingTheWorkersEndsTheRunningOneAndStartsNoOther)
{
    QTemporaryDir dir;
    const QString pidFile = dir.filePath(QStringLiteral("pid"));
    qputenv("WORKER_PID_FILE", QFile::encodeName(pidFile));
    BluetoothWorkerClient client(fixture("ignores-term.sh"));
    // The call blocks until the worker ends, so it needs a thread of its own. Its limit of 600 s
    // is far too long to be what ends it.
    std::future<BluetoothWorkerResult> running = std::async(std::launch::async, [&] {
        return client.run(BluetoothWorkerCommand::connect, QStringLiteral("AA"), Clock::Seconds(600));
    });
    // The size is 0 for a missing file as well as for an empty one, so this waits until the worker
    // is running and has written its id. Stopping earlier could miss the running worker.
    while (QFile(pidFile).size() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    QFile file(pidFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const pid_t pid = file.readAll().trimmed().toInt();
    ASSERT_GT(pid, 0);

    client.stopWorkers();
    // The result is the same as at a time limit; only the log tells them apart, with an Info entry
    // for the quit in place of the timeout's error.
    EXPECT_EQ(running.get(), BluetoothWorkerResult::timedOut());
    EXPECT_EQ(::kill(pid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_EQ(infos(), QStringList{QStringLiteral("Bluetooth worker stopped at quit during connect")});
    EXPECT_TRUE(errors().isEmpty());

    // A newly started script would write the file again, so its absence further down proves that
    // no process was started.
    QFile::remove(pidFile);
    logs.clear();
    EXPECT_EQ(client.run(BluetoothWorkerCommand::connect, QStringLiteral("AA"), limit).kind, Kind::failed);
    EXPECT_TRUE(client.listPaired(limit).isEmpty());
    EXPECT_FALSE(QFile::exists(pidFile));
    EXPECT_EQ(infos(),
              (QStringList{QStringLiteral("Bluetooth worker for connect not started: Pellow is quitting"),
                           QStringLiteral("Bluetooth worker for listPaired not started: Pellow is quitting")}));
}

// Every failure gives an empty list, the same as having no devices, so the error entry is what
// tells the two apart.
TEST_F(BluetoothWorkerClientTest, listPairedDecodingAndFailures)
{
    struct Case {
        const char *name;
        QByteArray out;
        QByteArray err;
        QList<BluetoothPeripheral> devices;
        QString error; // the start of the one error entry, if any
    };
    // Members may come in any order, but all three must be there. Any error output rejects the
    // list even if its JSON is valid, which is stricter than for the other commands.
    const Case cases[] = {
        {"empty list", "[]", "", {}, {}},
        {"members in another order",
         R"([{"name":"Magic Mouse","isConnected":true,"id":"AA:01"},)"
         R"({"isConnected":false,"id":"AA:02","name":"Keyboard"}])",
         "",
         {{"AA:01", "Magic Mouse", true}, {"AA:02", "Keyboard", false}},
         {}},
        {"a warning beside valid JSON",
         R"([{"id":"AA:01","name":"Mouse","isConnected":true}])",
         "warning: low battery\n",
         {},
         QStringLiteral("Bluetooth worker listPaired failed")},
        {"not JSON", "Connected\n", "", {}, QStringLiteral("Could not decode paired Bluetooth devices: ")},
        {"cut short",
         R"([{"id":"AA:01","name":"Mo)",
         "",
         {},
         QStringLiteral("Could not decode paired Bluetooth devices: ")},
        {"a member missing",
         R"([{"id":"AA:01","isConnected":true}])",
         "",
         {},
         QStringLiteral("Could not decode paired Bluetooth devices: ")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        logs.clear();
        // The status is left at 0, so the failures here come from the output alone.
        script(c.out, c.err);
        EXPECT_EQ(scripted.listPaired(limit), c.devices);
        const QStringList errorLogs = errors();
        if (c.error.isEmpty()) {
            EXPECT_TRUE(errorLogs.isEmpty());
        } else {
            ASSERT_EQ(errorLogs.size(), 1);
            // Only the start is compared, because the decoder's own message follows it.
            EXPECT_TRUE(errorLogs.first().startsWith(c.error)) << errorLogs.first().toStdString();
        }
        // Unlike the output of a connect, a list is not written to the log.
        EXPECT_TRUE(infos().isEmpty());
    }
    EXPECT_FALSE(logs.messages(kCategory).join(QLatin1Char(' ')).contains(QStringLiteral("low battery")));
}

// A pipe holds only a limited amount. If the client read only after the exit, the worker would
// block on writing, never exit, and be stopped at the time limit.
TEST_F(BluetoothWorkerClientTest, outputLargerThanAPipeIsReadWhileTheWorkerRuns)
{
    BluetoothWorkerClient client(fixture("large-output.sh"));
    const QList<BluetoothPeripheral> devices = client.listPaired(limit);
    ASSERT_EQ(devices.size(), 20000);
    // The address ends in the device's number in hexadecimal: 4E1F is 19999, the last of 20000
    // counted from 0. It shows that the end of the output arrived too.
    EXPECT_EQ(devices.last(),
              (BluetoothPeripheral{QStringLiteral("00:00:00:00:4E:1F"), QStringLiteral("Device 19999"), false}));
    EXPECT_EQ(client.run(BluetoothWorkerCommand::connect, QStringLiteral("AA"), limit),
              BluetoothWorkerResult::success());
}

TEST_F(BluetoothWorkerClientTest, aWorkerThatCannotRunIsAFailureWith65)
{
    struct Case {
        QString program;
        QString error;
    };
    // The first three end with the same message. The last gets as far as being executed, and the
    // system's reason is added to the entry.
    const Case cases[] = {
        {QStringLiteral("/nonexistent/pellow"), QStringLiteral("Bluetooth worker executable unavailable")},
        {QString(), QStringLiteral("Bluetooth worker executable unavailable")},
        {qEnvironmentVariable("PELLOW_FIXTURES") + QStringLiteral("/bluez/pellow_bluez.py"),
         QStringLiteral("Bluetooth worker executable unavailable")},
        {fixture("not-a-program"), QStringLiteral("Bluetooth worker failed to start: Exec format error")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.program.toStdString());
        logs.clear();
        BluetoothWorkerClient client(c.program);
        EXPECT_EQ(client.run(BluetoothWorkerCommand::connect, QStringLiteral("AA"), limit),
                  BluetoothWorkerResult::failed(65));
        EXPECT_TRUE(client.listPaired(limit).isEmpty());
        // One entry from run and one from listPaired, as both start a process and fail in the same
        // way.
        EXPECT_EQ(errors(), (QStringList{c.error, c.error}));
    }
}

// The whole road: client, the real pellow worker, and the mock BlueZ.
TEST_F(BluetoothWorkerClientTest, theRealWorkerListsConnectsAndUnregisters)
{
    test::MockBluez bluez;
    // The mock must be up, with its adapter and device, before the client starts a worker that
    // looks for them.
    ASSERT_TRUE(bluez.start());
    bluez.addAdapter();
    bluez.addDevice(QStringLiteral("AA:BB:CC:DD:EE:01"), QStringLiteral("Magic Trackpad"), true);
    bluez.bus.exportAddresses(); // the child inherits this process's environment

    BluetoothWorkerClient client(qEnvironmentVariable("PELLOW_BINARY"));
    const BluetoothPeripheral trackpad{QStringLiteral("AA:BB:CC:DD:EE:01"), QStringLiteral("Magic Trackpad"), false};
    EXPECT_EQ(client.listPaired(limit), QList<BluetoothPeripheral>{trackpad});
    EXPECT_EQ(client.run(BluetoothWorkerCommand::connect, trackpad.id, limit), BluetoothWorkerResult::success());
    // value(0) gives a default device if the list is empty, so a failed listing shows up as a
    // failed check and not as a read past the end.
    EXPECT_EQ(client.listPaired(limit).value(0).isConnected, true);
    EXPECT_EQ(client.run(BluetoothWorkerCommand::unregister, trackpad.id, limit), BluetoothWorkerResult::success());
    // Unregistering has removed the pairing in the mock, so the list is empty and a second
    // unregister no longer finds the device.
    EXPECT_TRUE(client.listPaired(limit).isEmpty());
    EXPECT_EQ(client.run(BluetoothWorkerCommand::unregister, trackpad.id, limit), BluetoothWorkerResult::notFound());
    // Only two entries for six runs: listings log nothing here, and the message of the last
    // unregister is error output.
    EXPECT_EQ(infos(),
              (QStringList{QStringLiteral("Bluetooth worker connect: Attempt 1: openConnection=0, connected=true"),
                           QStringLiteral("Bluetooth worker unregister: Removed pairing")}));
}
