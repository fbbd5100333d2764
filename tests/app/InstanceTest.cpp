/*
 * Runs the real executable, named by PELLOW_BINARY, as child processes and checks what a user
 * would see: exit status, output, files left behind and whether the instance lives on. A
 * PellowUser holds one private home, runtime directory and environment; start() launches the
 * long-lived instance and run() a short-lived second process that finds it through the same
 * runtime directory. In these tests 0 means done, 64 a command line that was refused, and 69 that
 * Pellow could not start or could not be reached.
 */
#include "support/DBusTestBus.h"
#include "support/EventLoopWait.h"

#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace pellow::test;

namespace {

// Serves as both the service name and the interface name in the calls below.
const QString kBusName = QStringLiteral("io.github.quendal.Pellow");
const QString kObjectPath = QStringLiteral("/io/github/quendal/Pellow");

// When finished is false the process was killed after the time limit, and its status says nothing
// about Pellow.
struct PellowRun {
    bool finished = false;
    int status = -1;
    QString out;
    QString err;
};

// The real executable in a home and runtime directory of its own, with the
// session bus given (or none).
class PellowUser {
public:
    explicit PellowUser(const std::optional<QString> &sessionBus)
    {
        // Starts from the test run's own environment, so library paths and any QT_QPA_PLATFORM set
        // there carry over; tests about displays take that variable out themselves.
        env_ = QProcessEnvironment::systemEnvironment();
        // Without these the desktop the tests run on cannot lend Pellow a display; a test that
        // wants one sets it.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_SESSION_TYPE"})
            env_.remove(QString::fromLatin1(name));
        env_.insert(QStringLiteral("HOME"), home_.path());
        env_.insert(QStringLiteral("XDG_CONFIG_HOME"), home_.filePath(QStringLiteral(".config")));
        env_.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime_.path());
        // An address that leads nowhere, rather than no variable: with none, D-Bus falls back to
        // its default address and could reach the machine's real bus. The session bus below is
        // treated the same way when none is given.
        env_.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
        env_.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                    sessionBus.value_or(QStringLiteral("unix:path=/nonexistent")));
    }
    // Runs before the members are destroyed, so the instance ends while its home and runtime
    // directories still exist.
    ~PellowUser() { stop(); }

    QString runtimeDir() const { return runtime_.path(); }
    QString configDir() const { return home_.filePath(QStringLiteral(".config")); }
    // Takes effect for processes launched afterwards. An instance already running keeps the
    // environment it was started with, which lets a test start it with a platform and then try a
    // second start without one.
    void setEnvironment(const QString &name, const QString &value) { env_.insert(name, value); }
    void unsetEnvironment(const QString &name) { env_.remove(name); }
    QStringList runtimeFiles() const
    {
        // QDir::System is what lists sockets; without it a leftover pellow.socket would go unseen
        // and the checks for an empty directory would pass wrongly.
        return QDir(runtime_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    }

    // Starts the instance and waits until it answers.
    bool start()
    {
        instance_.setProcessEnvironment(env_);
        instance_.setProgram(qEnvironmentVariable("PELLOW_BINARY"));
        instance_.start();
        // waitForStarted() tells only that the process exists. The instance counts as ready once a
        // separate `--status` process gets its answer and exits with 0, which also means the
        // control socket is up.
        return instance_.waitForStarted(5000) &&
               waitFor([&] { return run({QStringLiteral("--status")}).status == 0; }, 15000);
    }

    void stop()
    {
        // Not just a shortcut: processId() is 0 with no process, and kill() with 0 would signal
        // the test's own process group.
        if (instance_.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(instance_.processId()), SIGTERM);
        // SIGTERM gives the instance the chance to tidy up, which the test of the lock's end
        // relies on; the hard kill comes only after five seconds, and the last wait then collects
        // the process.
        if (!instance_.waitForFinished(5000))
            instance_.kill();
        instance_.waitForFinished(2000);
    }

    bool isRunning() const { return instance_.state() == QProcess::Running; }
    QByteArray memoryMap() const
    {
        // Lists the files mapped into the instance, thus the libraries loaded so far. An
        // unreadable map gives an empty array, in which no library is found, so tests first check
        // that one expected library is there before trusting that another is absent.
        QFile maps(QStringLiteral("/proc/%1/maps").arg(instance_.processId()));
        return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    }
    // Takes what has arrived since the previous call and leaves nothing behind, so a caller that
    // waits for a message has to gather the pieces.
    QString instanceLog() { return QString::fromUtf8(instance_.readAllStandardError()); }

    PellowRun run(const QStringList &args) const
    {
        // A process of its own, so instance_ and its unread log stay untouched. The call blocks
        // until the process ends or 15 seconds pass; whatever must answer it has to run in another
        // process or thread.
        QProcess p;
        p.setProcessEnvironment(env_);
        p.start(qEnvironmentVariable("PELLOW_BINARY"), args);
        // Closes its standard input, so a read there meets the end instead of waiting.
        p.closeWriteChannel();
        PellowRun r;
        r.finished = p.waitForFinished(15000);
        if (!r.finished) {
            p.kill();
            p.waitForFinished();
        }
        r.status = p.exitCode();
        r.out = QString::fromUtf8(p.readAllStandardOutput());
        r.err = QString::fromUtf8(p.readAllStandardError());
        return r;
    }

private:
    QTemporaryDir home_;
    QTemporaryDir runtime_;
    QProcessEnvironment env_;
    QProcess instance_;
};

// Without the journal, the instance's log lines come on its standard error.
bool logsToStandardError()
{
    return !QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket"));
}

// The running instance logs that a later start asked it for the popover.
void expectPopoverShown(PellowUser &user)
{
    // Where the journal takes the log there is nothing to read here, and the callers' checks of
    // the exit status stand alone.
    if (!logsToStandardError())
        return;
    QString log;
    EXPECT_TRUE(waitFor([&] {
        // Appended because one read may end in the middle of the line.
        log += user.instanceLog();
        return log.contains(QStringLiteral("Another start of Pellow asked for the popover"));
    }));
}

// A new fixture, and with it a new bus object, is made for each test, so bus names do not carry
// over from one to the next.
class InstanceTest : public testing::Test {
protected:
    DBusTestBus bus;
};

TEST_F(InstanceTest, secondStartShowsTheRunningPopoverAndLeaves)
{
    ASSERT_TRUE(bus.isRunning());
    PellowUser user(bus.address());
    ASSERT_TRUE(user.start());

    const PellowRun second = user.run({});
    EXPECT_TRUE(second.finished);
    EXPECT_EQ(second.status, 0);
    // The second process ended with 0; this makes sure it did not take the first one's place.
    EXPECT_TRUE(user.isRunning());
    expectPopoverShown(user);

    // Its symbols and its icon were drawn without Qt Svg or its icon plugin,
    // and the input extension is spoken without its library; a command
    // answered after the popover opened lets its painting run first.
    EXPECT_EQ(user.run({QStringLiteral("--status")}).status, 0);
    const QByteArray maps = user.memoryMap();
    // Guards the three checks below, which an empty map would pass.
    EXPECT_TRUE(maps.contains("libpellow-app.so"));
    EXPECT_FALSE(maps.contains("libQt6Svg"));
    EXPECT_FALSE(maps.contains("libqsvgicon"));
    EXPECT_FALSE(maps.contains("libxcb-xinput"));
}

TEST_F(InstanceTest, optionsDriveTheRunningInstance)
{
    ASSERT_TRUE(bus.isRunning());
    PellowUser user(bus.address());
    ASSERT_TRUE(user.start());

    PellowRun status = user.run({QStringLiteral("--status")});
    EXPECT_EQ(status.status, 0);
    EXPECT_EQ(status.out, QStringLiteral("State: unknown\nLast result: -\nDevices: none\nPeer: none\n"));

    // What the hotkey does: without managed devices, the device manager says so.
    EXPECT_EQ(user.run({QStringLiteral("--switch")}).status, 0);
    status = user.run({QStringLiteral("--status")});
    EXPECT_TRUE(status.out.contains(QStringLiteral("Last result: No devices configured\n")))
        << status.out.toStdString();

    // Qt Network (and the Kerberos and proxy libraries it brings) is loaded for a download only.
    const QByteArray maps = user.memoryMap();
    EXPECT_TRUE(maps.contains("libpellow-app.so"));
    EXPECT_FALSE(maps.contains("libQt6Network"));
}

TEST_F(InstanceTest, sessionBusInterfaceAnswersTheSameCommands)
{
    ASSERT_TRUE(bus.isRunning());
    PellowUser user(bus.address());
    ASSERT_TRUE(user.start());
    // start() waits for the control socket alone, and the bus name may be registered later;
    // calling at once could find no such service.
    ASSERT_TRUE(waitFor([&] { return bus.connection().interface()->isServiceRegistered(kBusName).value(); }));

    const QDBusMessage status = bus.call(kBusName, kObjectPath, kBusName, QStringLiteral("Status"));
    ASSERT_EQ(status.type(), QDBusMessage::ReplyMessage);
    // The reply is one string holding a JSON object. Anything unparsable gives an empty object,
    // which the next check then fails on.
    const QJsonObject report = QJsonDocument::fromJson(status.arguments().value(0).toString().toUtf8()).object();
    EXPECT_EQ(report.value(QStringLiteral("ownershipState")).toString(), QStringLiteral("unknown"));
    // Wants an explicit null: a missing key would read as undefined, for which isNull() is false.
    EXPECT_TRUE(report.value(QStringLiteral("peer")).isNull());

    EXPECT_EQ(bus.call(kBusName, kObjectPath, kBusName, QStringLiteral("Switch")).type(), QDBusMessage::ReplyMessage);
    const QDBusMessage after = bus.call(kBusName, kObjectPath, kBusName, QStringLiteral("Status"));
    EXPECT_TRUE(after.arguments().value(0).toString().contains(QStringLiteral("No devices configured")));
}

// No session bus: the lock and the control socket alone.
TEST_F(InstanceTest, withoutASessionBusTheLockAndSocketStillWork)
{
    PellowUser user(std::nullopt);
    ASSERT_TRUE(user.start());
    EXPECT_TRUE(QFileInfo::exists(user.runtimeDir() + QStringLiteral("/pellow.socket")));
    // Keeps the group and other read and write bits and expects none: mode 0600 leaves nothing,
    // while 0660 would leave ReadGroup and WriteGroup and fail.
    EXPECT_EQ(QFileInfo(user.runtimeDir() + QStringLiteral("/pellow.socket")).permissions() &
                  (QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup),
              QFileDevice::Permissions());

    const PellowRun second = user.run({});
    EXPECT_EQ(second.status, 0);
    EXPECT_TRUE(user.isRunning());
    // With no bus to carry them, these requests can reach the instance through the socket alone.
    EXPECT_EQ(user.run({QStringLiteral("--release")}).status, 0);
    EXPECT_EQ(user.run({QStringLiteral("--status")}).status, 0);
}

TEST_F(InstanceTest, optionsWithoutARunningInstanceSaySoAndFail)
{
    PellowUser user(bus.address());
    // No start() here, so each option finds an empty runtime directory. The message must be on
    // standard error and standard output stay empty, so a script does not take it for a status.
    for (const char *option : {"--status", "--switch", "--release"}) {
        const PellowRun run = user.run({QString::fromLatin1(option)});
        EXPECT_EQ(run.status, 69) << option;
        EXPECT_EQ(run.err, QStringLiteral("pellow: Pellow is not running.\n")) << option;
        EXPECT_TRUE(run.out.isEmpty()) << option;
    }
}

// Once the instance has ended, a new start is the instance.
TEST_F(InstanceTest, theLockEndsWithTheInstance)
{
    PellowUser user(bus.address());
    ASSERT_TRUE(user.start());
    user.stop();
    // Ended by SIGTERM, the instance has removed its socket; the next `--status` then fails like
    // one that never found an instance.
    EXPECT_FALSE(QFileInfo::exists(user.runtimeDir() + QStringLiteral("/pellow.socket")));
    EXPECT_EQ(user.run({QStringLiteral("--status")}).status, 69);
    // The same runtime directory is used again, so a lock still held or a stale socket would show
    // up here.
    ASSERT_TRUE(user.start());
}

// An unknown option is refused with the usage, whether Pellow runs or not,
// and nothing is started or shown.
TEST_F(InstanceTest, unknownOptionsShowTheUsageAndStartNothing)
{
    PellowUser user(bus.address());
    // Not running comes first, since the instance started for the second round stays up until the
    // end.
    for (const bool running : {false, true}) {
        SCOPED_TRACE(running ? "running" : "not running");
        if (running) {
            ASSERT_TRUE(user.start());
        }
        // The second list has a valid option with a word too many. In both, the last argument is
        // the one the message names: "--stauts" and "extra".
        for (const QStringList &args : {QStringList{QStringLiteral("--stauts")},
                                        QStringList{QStringLiteral("--status"), QStringLiteral("extra")}}) {
            const PellowRun run = user.run(args);
            EXPECT_TRUE(run.finished);
            EXPECT_EQ(run.status, 64);
            EXPECT_TRUE(run.err.startsWith(
                QStringLiteral("pellow: unknown option '%1'\nUsage: pellow [OPTION]\n").arg(args.last())))
                << run.err.toStdString();
            EXPECT_TRUE(run.out.isEmpty());
        }
        // Checked only in the first round, because a running instance has files of its own there.
        if (!running) {
            EXPECT_TRUE(user.runtimeFiles().isEmpty()) << user.runtimeFiles().join(QLatin1Char(' ')).toStdString();
        }
    }
    EXPECT_TRUE(user.isRunning());
    if (logsToStandardError()) {
        // Nothing has read the log before in this test, so this one call returns all that has
        // arrived since the start.
        EXPECT_FALSE(user.instanceLog().contains(QStringLiteral("asked for the popover")));
    }
}

// Without a display a start says so in one line and leaves nothing behind; a
// running Pellow is still shown.
TEST_F(InstanceTest, withoutADisplayAStartSaysSoAndLeavesNothing)
{
    // Each row adds its variables to an environment already without display variables and without
    // QT_QPA_PLATFORM. The rows cover nothing set, a display that cannot be reached, and a
    // platform forced with nothing behind it; in the last, both entries of the list "wayland;xcb"
    // have to fail.
    const struct {
        const char *name;
        std::vector<std::pair<const char *, const char *>> environment;
    } cases[] = {
        {"no display at all", {}},
        {"an X display that is not there", {{"DISPLAY", ":7391"}}},
        {"Qt told to use X without one", {{"QT_QPA_PLATFORM", "xcb"}}},
        {"a Wayland display that is not there", {{"WAYLAND_DISPLAY", "wayland-7391"}}},
        {"Qt told to use Wayland without one", {{"QT_QPA_PLATFORM", "wayland;xcb"}, {"DISPLAY", ":7391"}}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A new user per row keeps one row's variables and files out of the next.
        PellowUser user(bus.address());
        user.unsetEnvironment(QStringLiteral("QT_QPA_PLATFORM"));
        for (const auto &[name, value] : c.environment)
            user.setEnvironment(QString::fromLatin1(name), QString::fromLatin1(value));
        const PellowRun run = user.run({});
        EXPECT_TRUE(run.finished);
        EXPECT_EQ(run.status, 69);
        // Exactly one line break means Pellow's message stands alone, without Qt's own longer
        // complaint about platform plugins.
        EXPECT_TRUE(run.err.startsWith(QStringLiteral("pellow: No display was found")) &&
                    run.err.count(QLatin1Char('\n')) == 1)
            << run.err.toStdString();
        EXPECT_TRUE(user.runtimeFiles().isEmpty()) << user.runtimeFiles().join(QLatin1Char(' ')).toStdString();
    }

    PellowUser user(bus.address());
    ASSERT_TRUE(user.start());
    // The instance already has its platform; only the start below lacks a display. Status 0 shows
    // that it reached the running instance instead of failing for want of one.
    user.unsetEnvironment(QStringLiteral("QT_QPA_PLATFORM"));
    EXPECT_EQ(user.run({}).status, 0);
    expectPopoverShown(user);
}

// In a plain X session (DISPLAY set, nothing telling Qt its platform) Pellow
// starts on that display; a Wayland display that is not there is no reason
// to fail.
TEST_F(InstanceTest, aPlainXSessionStarts)
{
    // Declared before user, so it is destroyed after it: even when an assertion leaves the test
    // early, the instance ends before its X server.
    QProcess xvfb;
    // With `-displayfd 1` the server picks a free display itself and writes the number to standard
    // output, so the test cannot collide with a display in use.
    xvfb.start(QStringLiteral("Xvfb"),
               {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                QStringLiteral("640x480x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    ASSERT_TRUE(xvfb.waitForStarted(5000));
    QByteArray number;
    ASSERT_TRUE(waitFor([&] {
        number += xvfb.readAllStandardOutput();
        // The line break marks the number as complete: stopping at the first bytes could take "1"
        // for "12". It also comes once the server is ready for clients. Trimmed and prefixed, "12"
        // becomes ":12".
        return number.contains('\n');
    }));
    PellowUser user(bus.address());
    user.unsetEnvironment(QStringLiteral("QT_QPA_PLATFORM"));
    user.setEnvironment(QStringLiteral("DISPLAY"), QLatin1Char(':') + QString::fromLatin1(number.trimmed()));
    user.setEnvironment(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-7391"));
    EXPECT_TRUE(user.start()) << user.instanceLog().toStdString();
    EXPECT_TRUE(user.isRunning());
    // Stopped before the X server, since losing the display would end the instance by another way
    // than SIGTERM.
    user.stop();
    xvfb.terminate();
    xvfb.waitForFinished(5000);
}

// Device and peer names are anyone's to choose: `--status` escapes their
// control characters, whatever the preference file holds.
TEST_F(InstanceTest, statusEscapesTheControlCharactersOfNames)
{
    PellowUser user(bus.address());
    // Links the two entries below: the list says that the device is managed, and deviceNames holds
    // its name under the same address.
    const QString address = QStringLiteral("AA:BB:CC:00:00:01");
    const QJsonArray peers{QJsonObject{{QStringLiteral("id"), QStringLiteral("6D1E2F3A-0000-4000-8000-000000000001")},
                                       {QStringLiteral("name"), QStringLiteral("Lap\x1b[2Jtop\a")},
                                       {QStringLiteral("host"), QStringLiteral("169.254.10.2")},
                                       {QStringLiteral("port"), 1},
                                       {QStringLiteral("lastUpdated"), 0},
                                       {QStringLiteral("isActive"), true}}};
    // Written before the start, so the instance has these names from the beginning. The peers are
    // nested: their array is turned into JSON text, then base64, and stored as the "$data" string
    // of an object.
    const QJsonObject preferences{
        {QStringLiteral("didConfigureLaunchAtLoginDefault"), true},
        {QStringLiteral("transportMode"), QStringLiteral("bonjour")},
        {QStringLiteral("managedDeviceAddresses"), QJsonArray{address}},
        {QStringLiteral("deviceNames"),
         QJsonObject{{address, QStringLiteral("Key\x1b]0;title\a") + QChar(0) + QStringLiteral("board\nnext")}}},
        {QStringLiteral("networkDevices"),
         QJsonObject{{QStringLiteral("$data"), QString::fromLatin1(QJsonDocument(peers).toJson().toBase64())}}}};
    ASSERT_TRUE(QDir().mkpath(user.configDir() + QStringLiteral("/pellow")));
    QFile file(user.configDir() + QStringLiteral("/pellow/quendal.pellow.app.macos.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QJsonDocument(preferences).toJson());
    file.close();
    ASSERT_TRUE(user.start());

    const PellowRun status = user.run({QStringLiteral("--status")});
    EXPECT_EQ(status.status, 0);
    // Escape, bell and zero become \x1B, \x07 and \x00, and the line break becomes \n, so a name
    // can neither steer the terminal nor add a line to the report. Printable remains such as "[2J"
    // stay as they are.
    EXPECT_EQ(status.out, QStringLiteral("State: unknown\nLast result: -\nDevices:\n"
                                         "  Key\\x1B]0;title\\x07\\x00board\\nnext (AA:BB:CC:00:00:01): disconnected\n"
                                         "Peer: Lap\\x1B[2Jtop\\x07 (169.254.10.2): waiting\n"));
}

// A lock that cannot be made would let a second Pellow run beside the first:
// the start says so and ends instead.
TEST_F(InstanceTest, aLockThatCannotBeMadeEndsTheStart)
{
    PellowUser user(bus.address());
    // A directory in the lock's place cannot be opened for writing even by root, so the failure
    // does not depend on who runs the tests, as one made with file permissions would.
    ASSERT_TRUE(QDir(user.runtimeDir()).mkdir(QStringLiteral("pellow.lock")));
    const PellowRun run = user.run({});
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.status, 69);
    EXPECT_EQ(run.err, QStringLiteral("pellow: The instance lock cannot be taken: %1/pellow.lock: Is a directory.\n")
                           .arg(user.runtimeDir()));
    // The start must give up before it makes a socket, or later commands would find one with no
    // instance behind it.
    EXPECT_FALSE(QFileInfo::exists(user.runtimeDir() + QStringLiteral("/pellow.socket")));
}

// An instance of another version that does not know a request answers with
// an error: the option says so and fails instead of claiming it was done.
TEST_F(InstanceTest, aRequestTheInstanceRefusesIsAFailure)
{
    PellowUser user(bus.address());
    const QByteArray path = QFile::encodeName(user.runtimeDir() + QStringLiteral("/pellow.socket"));
    // The test itself plays the instance. The socket is bound and listening before the option is
    // run, so the client finds it at once.
    const int listening = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), static_cast<size_t>(path.size()));
    ASSERT_EQ(::bind(listening, reinterpret_cast<const sockaddr *>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listening, 4), 0);
    // On a thread because run() below blocks until the client has exited, and the client waits for
    // this answer. It serves one connection and does not look at the request.
    std::thread older([listening] {
        const int client = ::accept(listening, nullptr, nullptr);
        char request[128];
        [[maybe_unused]] const ssize_t n = ::recv(client, request, sizeof request, 0);
        const char answer[] = "ERROR unknown command\n";
        // One less than the array's size leaves out the terminating zero, which is no part of the
        // answer.
        [[maybe_unused]] const ssize_t sent = ::send(client, answer, sizeof answer - 1, MSG_NOSIGNAL);
        ::close(client);
    });
    const PellowRun run = user.run({QStringLiteral("--switch")});
    // Joined before the listening socket is closed, as the thread uses it; a thread destroyed
    // unjoined would end the whole test program.
    older.join();
    ::close(listening);
    EXPECT_EQ(run.status, 69);
    EXPECT_EQ(run.err, QStringLiteral("pellow: Pellow did not take the request (ERROR unknown command); quit it and "
                                      "start it again.\n"));
}

TEST(CommandLineOptions, helpAndVersion)
{
    // Neither a bus nor an instance is there, so these options have to work by themselves.
    PellowUser user(std::nullopt);
    const PellowRun help = user.run({QStringLiteral("--help")});
    EXPECT_EQ(help.status, 0);
    for (const char *option : {"--switch", "--release", "--status", "--help", "--version"})
        EXPECT_TRUE(help.out.contains(QString::fromLatin1(option))) << option;
    EXPECT_EQ(user.run({QStringLiteral("-h")}).out, help.out);

    const PellowRun version = user.run({QStringLiteral("--version")});
    EXPECT_EQ(version.status, 0);
    EXPECT_TRUE(version.out.startsWith(QStringLiteral("pellow "))) << version.out.toStdString();

    // Both options are valid alone; together they are refused with the same status as an unknown
    // one, and the message still points to `--help`.
    const PellowRun two = user.run({QStringLiteral("--status"), QStringLiteral("--switch")});
    EXPECT_EQ(two.status, 64);
    EXPECT_TRUE(two.err.contains(QStringLiteral("--help")));
}

} // namespace
