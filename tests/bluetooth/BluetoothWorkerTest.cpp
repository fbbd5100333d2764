/*
 * Tests the worker's own logic inside the test process, with a fake Bluetooth stack and a virtual
 * clock, so nothing really waits. A test sets the fake's fields, calls run with the command line
 * arguments, and compares the exit status, the two output texts and the calls that the fake
 * recorded. Time passes only through the fake's attempts and the pause function, both of which
 * work on the same clock. Outputs and counters add up over several runs, so tests clear them
 * between cases.
 */
#include "bluetooth/BluetoothWorker.h"
#include "FakeClassicBluetooth.h"

#include <gtest/gtest.h>

using namespace pellow;
using pellow::test::FakeClassicBluetooth;
using Power = ClassicBluetooth::Power;
using Removal = ClassicBluetooth::Removal;
using Refused = ClassicBluetooth::RefusedInput;

namespace {

const QString kAddress = QStringLiteral("AA:BB:CC:DD:EE:01");

class BluetoothWorkerTest : public ::testing::Test {
protected:
    // Builds a new worker for each run, so whatever lasts from one run to the next is in the
    // fixture's members. The input is handed over as a function, which lets the tests see whether
    // it was read at all.
    int run(const QStringList &args, const QByteArray &input = kAddress.toUtf8())
    {
        WorkerStreams streams{[this, input] {
                                  ++inputReads;
                                  return input.toStdString();
                              },
                              [this](std::string_view b) { out += QByteArray(b.data(), qsizetype(b.size())); },
                              [this](std::string_view b) { err += QByteArray(b.data(), qsizetype(b.size())); }};
        // Takes the place of sleeping: it records the time and moves the clock on, so pauses use
        // up the connect budget just as attempts do.
        auto pause = [this](Clock::Seconds time) {
            paused += time;
            clock.advance(time);
            // Counts down once per pause: from 2, the first pause leaves 1 and the second reaches
            // 0 and connects the device. A value of 0 stops the test at its first half, so the
            // counter never goes below zero.
            if (connectDuringPause && --connectDuringPause == 0)
                bluetooth.connected = true;
        };
        std::vector<std::string> arguments;
        for (const QString &arg : args)
            arguments.push_back(arg.toStdString());
        return BluetoothWorker(bluetooth, clock, pause, streams).run(arguments);
    }

    // Declared before the fake, which is constructed with it.
    VirtualClock clock;
    FakeClassicBluetooth bluetooth{clock};
    QByteArray out;
    QByteArray err;
    int inputReads = 0;
    Clock::Seconds paused{0};
    int connectDuringPause = 0; // connects during that pause (1 = the first)
};

const QStringList kConnect{QStringLiteral("connect")};
const QStringList kUnregister{QStringLiteral("unregister")};
const QStringList kList{QStringLiteral("listPaired")};

} // namespace

// The command must be one exact text: "ListPaired" with a capital is refused. Status 64 stands for
// wrong usage.
TEST_F(BluetoothWorkerTest, argumentsOtherThanOneCommandTextAreAUsageErrorBeforeAnythingElse)
{
    for (const QStringList &args : {QStringList{}, QStringList{QStringLiteral("listPaired"), QStringLiteral("extra")},
                                    QStringList{QStringLiteral("ListPaired")}, QStringList{QStringLiteral("pair")},
                                    QStringList{QStringLiteral("connect"), QStringLiteral("connect")}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        err.clear();
        EXPECT_EQ(run(args), 64);
        EXPECT_EQ(err, "Invalid Bluetooth worker arguments\n");
    }
    // Checked once after the loop, because these add up over all the runs: a single read or call
    // in any of them would show.
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(inputReads, 0);
    EXPECT_TRUE(bluetooth.calls.isEmpty());
}

// Usage, then the address, then power, then the lookup: the first failing check decides.
TEST_F(BluetoothWorkerTest, checksRunInOrderForConnectAndUnregister)
{
    struct Case {
        const char *name;
        QByteArray input;
        Power power;
        bool known;
        int status;
        QByteArray error;
    };
    // Each case breaks a check while a later one would fail too, or pass, so the status tells
    // which came first. Empty input with Bluetooth off gives 64, not 69, and an unknown device
    // with Bluetooth off gives 69, not 66. The split literal keeps the letters AA from being read
    // as part of the hexadecimal escape.
    const Case cases[] = {
        {"empty input, even with Bluetooth off", "", Power::off, false, 64, "Missing Bluetooth device address\n"},
        {"white space only", " \n\t ", Power::on, true, 64, "Missing Bluetooth device address\n"},
        {"not UTF-8",
         "\xff\xfe"
         "AA",
         Power::on, true, 64, "Missing Bluetooth device address\n"},
        {"cut UTF-8 sequence", "AA\xc3", Power::on, true, 64, "Missing Bluetooth device address\n"},
        {"off before the lookup", kAddress.toUtf8(), Power::off, false, 69, "Bluetooth is off\n"},
        {"no adapter", kAddress.toUtf8(), Power::noAdapter, true, 69, "No Bluetooth adapter\n"},
        {"no Bluetooth service", kAddress.toUtf8(), Power::serviceUnavailable, true, 69,
         "Bluetooth service unavailable\n"},
        {"unknown device", kAddress.toUtf8(), Power::on, false, 66, "Device not found\n"},
    };
    for (const QStringList &command : {kConnect, kUnregister}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(command.first().toStdString() + ": " + c.name);
            bluetooth.powerState = c.power;
            bluetooth.known = c.known ? QStringList{kAddress} : QStringList{};
            bluetooth.calls.clear();
            out.clear();
            err.clear();
            EXPECT_EQ(run(command, c.input), c.status);
            EXPECT_EQ(err, c.error);
            EXPECT_TRUE(out.isEmpty());
            EXPECT_FALSE(bluetooth.calls.contains(QStringLiteral("openConnection")));
            EXPECT_FALSE(bluetooth.calls.contains(QStringLiteral("removePairing")));
            // Status 66 is the only one here that gets as far as the lookup; every earlier failure
            // must leave the stack unasked.
            EXPECT_EQ(bluetooth.calls.contains(QStringLiteral("deviceWithAddress")), c.status == 66);
        }
    }
}

TEST_F(BluetoothWorkerTest, addressIsTrimmedAndOnlyAConnectSearchesForAnUnknownDevice)
{
    // The device can be found by a search but is not known yet, so success depends on the worker
    // asking for a search.
    bluetooth.searchable = {kAddress};
    bluetooth.attempts = {{0, true}};
    EXPECT_EQ(run(kConnect, "  " + kAddress.toUtf8() + "\n"), 0);
    EXPECT_EQ(bluetooth.lookedUp, kAddress);
    EXPECT_EQ(bluetooth.searchTime, BluetoothWorker::kSearchTime);

    err.clear();
    EXPECT_EQ(run(kUnregister), 66);
    // An unregister passes no search time, so the same device stays unknown to it and the status
    // is 66.
    EXPECT_EQ(bluetooth.searchTime, Clock::Seconds(0));
    EXPECT_EQ(err, "Device not found\n");

    // A byte order mark in front goes, as a UTF-8 decoder drops it.
    bluetooth.known = {kAddress};
    EXPECT_EQ(run(kUnregister, "\xEF\xBB\xBF" + kAddress.toUtf8()), 0);
    EXPECT_EQ(bluetooth.lookedUp, kAddress);
}

// The connected state decides and not the code: code 0 without a connection is a failed attempt,
// while an error code with a connection is a success.
TEST_F(BluetoothWorkerTest, connectSequences)
{
    using A = FakeClassicBluetooth::Attempt;
    struct Case {
        const char *name;
        bool connectedBefore;
        qint8 rssi;
        std::deque<A> attempts;
        int connectDuringPause;
        int status;
        QByteArray out;
        QByteArray err;
        double pausedSeconds;
    };
    // There are at most five attempts, and a pause of 1 s follows each failed one, the last
    // included: success on the third costs 2 s, and five failures cost 5 s. The state is looked at
    // again after a pause, so a device that connected meanwhile ends the run with "Connected" and
    // no further attempt. In the last case two rounds of 4 s and 1 s use 10 s, so the third
    // attempt starts with 1 s left.
    const Case cases[] = {
        {"already connected", true, -60, {}, 0, 0, "Already connected\n", "", 0},
        {"connects on the third attempt",
         false,
         -60,
         {{5, false}, {5, false}, {0, true}},
         0,
         0,
         "Attempt 1: openConnection=5, connected=false\nAttempt 2: openConnection=5, connected=false\n"
         "Attempt 3: openConnection=0, connected=true\n",
         "",
         2},
        {"connected during the pause after attempt 2",
         false,
         -60,
         {{1, false}, {1, false}},
         2,
         0,
         "Attempt 1: openConnection=1, connected=false\nAttempt 2: openConnection=1, connected=false\nConnected\n",
         "",
         2},
        {"never connects",
         false,
         -60,
         {},
         0,
         1,
         "Attempt 1: openConnection=0, connected=false\nAttempt 2: openConnection=0, connected=false\n"
         "Attempt 3: openConnection=0, connected=false\nAttempt 4: openConnection=0, connected=false\n"
         "Attempt 5: openConnection=0, connected=false\n",
         "Connect failed\n",
         5},
        {"out of range first",
         false,
         127,
         {{0, true}},
         0,
         0,
         "Not in range yet\nAttempt 1: openConnection=0, connected=true\n",
         "",
         0},
        {"an error code with the device connected is a success",
         false,
         -60,
         {{-536870212, true}},
         0,
         0,
         "Attempt 1: openConnection=-536870212, connected=true\n",
         "",
         0},
        {"a refused PIN code is said before its attempt line",
         false,
         -60,
         {{13, false, Refused::pinCode}, {0, true}},
         0,
         0,
         "Pairing needs a PIN code, which Pellow cannot enter; pair the device once in the system's Bluetooth "
         "settings\nAttempt 1: openConnection=13, connected=false\nAttempt 2: openConnection=0, connected=true\n",
         "",
         1},
        // Each attempt takes 4 s of the 11 s budget: the third ends it.
        {"out of time",
         false,
         -60,
         {{60, false, Refused::none, Clock::Seconds(4)},
          {60, false, Refused::none, Clock::Seconds(4)},
          {60, false, Refused::none, Clock::Seconds(4)}},
         0,
         1,
         "Attempt 1: openConnection=60, connected=false\nAttempt 2: openConnection=60, connected=false\n"
         "Attempt 3: openConnection=60, connected=false\n",
         "Connect failed\n",
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bluetooth.known = {kAddress};
        bluetooth.connected = c.connectedBefore;
        bluetooth.signal = c.rssi;
        bluetooth.attempts = c.attempts;
        bluetooth.calls.clear();
        connectDuringPause = c.connectDuringPause;
        paused = Clock::Seconds(0);
        out.clear();
        err.clear();
        EXPECT_EQ(run(kConnect), c.status);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
        EXPECT_DOUBLE_EQ(paused.count(), c.pausedSeconds);
        // A device that is connected already must not be opened again.
        if (c.connectedBefore) {
            EXPECT_FALSE(bluetooth.calls.contains(QStringLiteral("openConnection")));
        }
    }
}

// The budget of 11 s is shared by the whole connect, so a slow attempt shortens the limit of those
// after it.
TEST_F(BluetoothWorkerTest, eachAttemptGetsWhatIsLeftOfTheConnectBudget)
{
    bluetooth.known = {kAddress};
    bluetooth.attempts = {{1, false, Refused::none, Clock::Seconds(2)}, {0, true}};
    EXPECT_EQ(run(kConnect), 0);
    // Stops the test here if an attempt is missing, since the lines below read both entries by
    // index.
    ASSERT_EQ(bluetooth.attemptLimits.size(), 2);
    EXPECT_DOUBLE_EQ(bluetooth.attemptLimits[0].count(), 11.0);
    EXPECT_DOUBLE_EQ(bluetooth.attemptLimits[1].count(), 8.0); // 2 s attempt, 1 s pause
}

TEST_F(BluetoothWorkerTest, unregisterOutcomes)
{
    struct Case {
        Removal removal;
        int status;
        QByteArray out;
        QByteArray err;
    };
    // Two different failures share status 70, and only the error text tells them apart. A device
    // that vanishes between lookup and removal is reported just like one that was never found.
    const Case cases[] = {
        {Removal::removed, 0, "Removed pairing\n", ""},
        {Removal::unavailable, 70, "", "Remove selector unavailable\n"},
        {Removal::deviceGone, 66, "", "Device not found\n"},
        {Removal::failed, 70, "", "Could not remove pairing\n"},
    };
    // Set once for all cases, so each run passes the lookup and its outcome comes from the
    // removal.
    bluetooth.known = {kAddress};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        bluetooth.removal = c.removal;
        out.clear();
        err.clear();
        EXPECT_EQ(run(kUnregister), c.status);
        EXPECT_EQ(out, c.out);
        EXPECT_EQ(err, c.err);
    }
}

TEST_F(BluetoothWorkerTest, listPairedTrimsNamesAndAddressesAndSkipsDevicesWithoutAddress)
{
    bluetooth.powerState = Power::off; // not consulted
    // Five devices give four entries: the one whose address is only white space is dropped. A name
    // that is empty or blank becomes "Unknown Device", and the others lose the white space around
    // them but keep their quotes.
    bluetooth.paired = {
        {" AA:BB:CC:DD:EE:01\n", "  Magic \"Trackpad\"\t", true},
        {"AA:BB:CC:DD:EE:02", "   ", false},
        {" \n", "No address", false},
        {"AA:BB:CC:DD:EE:03", "", false},
        {"AA:BB:CC:DD:EE:04", "Clavier \u00e9t\u00e9 \U0001F600", false},
    };
    EXPECT_EQ(run(kList), 0);
    // Compared byte for byte, so the order of members and the missing line break at the end are
    // fixed too. Quotes are escaped, while accents and the emoji are written as plain UTF-8.
    EXPECT_EQ(out, QByteArray(R"([{"id":"AA:BB:CC:DD:EE:01","name":"Magic \"Trackpad\"","isConnected":true},)"
                              R"({"id":"AA:BB:CC:DD:EE:02","name":"Unknown Device","isConnected":false},)"
                              R"({"id":"AA:BB:CC:DD:EE:03","name":"Unknown Device","isConnected":false},)"
                              R"({"id":"AA:BB:CC:DD:EE:04","name":"Clavier été 😀","isConnected":false}])"));
    EXPECT_TRUE(err.isEmpty());
    EXPECT_EQ(bluetooth.calls, QStringList{QStringLiteral("pairedDevices")});
    // A listing needs no address, so it must not wait for input.
    EXPECT_EQ(inputReads, 0);
}

// Even with no devices the worker writes valid JSON, which the reader can tell from output that is
// missing.
TEST_F(BluetoothWorkerTest, listPairedWithoutDevicesIsAnEmptyArray)
{
    EXPECT_EQ(run(kList), 0);
    EXPECT_EQ(out, "[]");
}

TEST_F(BluetoothWorkerTest, aNameThatCannotBeEncodedFailsTheWholeList)
{
    // These bytes would encode U+D800, half of a surrogate pair, which valid UTF-8 does not allow.
    const std::string loneSurrogate = "\xED\xA0\x80";
    bluetooth.paired = {{kAddress.toStdString(), "Good", false}, {"AA:BB:CC:DD:EE:02", "Bad " + loneSurrogate, false}};
    EXPECT_EQ(run(kList), 65);
    // The good device comes first in the list, yet nothing is written: the whole text is encoded
    // before any output, so a reader never gets half a list.
    EXPECT_TRUE(out.isEmpty());
    EXPECT_EQ(err, "Could not encode paired devices\n");
}
