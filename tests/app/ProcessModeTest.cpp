#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The mode decision, against the real executable.
namespace {

struct ProcessRun {
    int status = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;
};

// configHome: the configuration folder it gets; a fresh one when empty.
ProcessRun runPellow(const QStringList &args, int waitMs, const QString &configHome = {})
{
    QTemporaryDir home;
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), configHome.isEmpty() ? home.path() : configHome);
    // Its own instance lock: no other test's Pellow (or the user's) is the running one.
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path());
    env.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent"));
    p.setProcessEnvironment(env);
    p.start(qEnvironmentVariable("PELLOW_BINARY"), args);
    p.closeWriteChannel();
    ProcessRun run;
    run.finished = p.waitForFinished(waitMs);
    if (!run.finished) {
        p.kill();
        p.waitForFinished();
    }
    run.status = p.exitCode();
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

} // namespace

TEST(ProcessMode, workerFlagFirstSelectsWorkerModeWithItsUsageErrors)
{
    const QStringList flag{QStringLiteral("--pellow-bluetooth-worker")};
    for (const QStringList &args : {flag, flag + QStringList{QStringLiteral("listPaired"), QStringLiteral("extra")},
                                    flag + QStringList{QStringLiteral("ListPaired")}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const ProcessRun run = runPellow(args, 10000);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.status, 64);
        EXPECT_EQ(run.err, QByteArray("Invalid Bluetooth worker arguments\n"));
        EXPECT_TRUE(run.out.isEmpty());
    }
}

// Anything else is the application, which keeps running until it is stopped.
TEST(ProcessMode, flagElsewhereOrInAnotherCaseStartsTheApplication)
{
    for (const QStringList &args : {QStringList{}, QStringList{QStringLiteral("x"), QStringLiteral("--pellow-bluetooth-worker")},
                                    QStringList{QStringLiteral("--PELLOW-bluetooth-worker")}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const ProcessRun run = runPellow(args, 1500);
        EXPECT_FALSE(run.finished);
        EXPECT_FALSE(run.err.contains("Invalid Bluetooth worker arguments"));
    }
}

// The executable of a build folder is no login item: a throwaway build would
// otherwise start at every login.
TEST(ProcessMode, theApplicationFromABuildFolderRegistersNoLoginItem)
{
    QTemporaryDir config;
    const ProcessRun run = runPellow({}, 1500, config.path());
    EXPECT_FALSE(run.finished);
    EXPECT_FALSE(QFile::exists(config.filePath(QStringLiteral("autostart/pellow.desktop"))));
    QFile prefs(config.filePath(QStringLiteral("pellow/quendal.pellow.app.macos.json")));
    if (prefs.open(QIODevice::ReadOnly)) {
        EXPECT_FALSE(prefs.readAll().contains("didConfigureLaunchAtLoginDefault"))
            << "the default stays to be applied once it is installed";
    }
}
