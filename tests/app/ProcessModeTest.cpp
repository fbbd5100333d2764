#include <QDir>
#include <QFile>
#include <QFileInfo>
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
ProcessRun runPellow(const QStringList &args, int waitMs, const QString &configHome = {},
                     const QString &program = qEnvironmentVariable("PELLOW_BINARY"))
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
    p.start(program, args);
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

// The flag anywhere else, or in another case, is no worker: the command line
// refuses it as an unknown option, with the usage, and starts nothing.
TEST(ProcessMode, flagElsewhereOrInAnotherCaseIsNoWorker)
{
    for (const QStringList &args : {QStringList{QStringLiteral("x"), QStringLiteral("--pellow-bluetooth-worker")},
                                    QStringList{QStringLiteral("--PELLOW-bluetooth-worker")}}) {
        SCOPED_TRACE(args.join(QLatin1Char(' ')).toStdString());
        const ProcessRun run = runPellow(args, 10000);
        ASSERT_TRUE(run.finished);
        EXPECT_EQ(run.status, 64);
        EXPECT_TRUE(run.err.startsWith("pellow: unknown option '" + args.first().toUtf8() + "'\nUsage: pellow"))
            << run.err.constData();
        EXPECT_TRUE(run.out.isEmpty());
    }
}

// Without arguments it is the application, which keeps running until it is stopped.
TEST(ProcessMode, noArgumentsStartTheApplication)
{
    const ProcessRun run = runPellow({}, 1500);
    EXPECT_FALSE(run.finished);
    EXPECT_FALSE(run.err.contains("Invalid Bluetooth worker arguments"));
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

// Application mode is a program of its own, with its module beside it, found
// beside the executable or in ../lib/pellow/ from the executable's real
// folder; without it, a clear error and a failure. The program finds the
// executable again for the workers and the login item.
TEST(ProcessMode, theApplicationProgramIsFoundBesideTheExecutableOrInTheInstalledTree)
{
    struct Case {
        const char *name;
        QString program; // where the program and its module go, under the tree; empty for none
        QString junk;    // an executable file that is no program, put where the program goes
        bool viaLink;    // started through a link from another folder
        bool starts;
    };
    const Case cases[] = {
        {"installed tree", QStringLiteral("lib/pellow"), {}, false, true},
        {"installed tree, started through a link", QStringLiteral("lib/pellow"), {}, true, true},
        {"program beside the executable", QStringLiteral("bin"), {}, false, true},
        {"no program", {}, {}, false, false},
        {"a file that is no program", {}, QStringLiteral("lib/pellow"), false, false},
    };
    const QString module = QStringLiteral(PELLOW_TEST_MODULE);
    const QString applicationProgram = QStringLiteral(PELLOW_TEST_APP_PROGRAM);
    const QString programName = QFileInfo(applicationProgram).fileName();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir tree;
        ASSERT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("bin")));
        ASSERT_TRUE(QDir(tree.path()).mkpath(QStringLiteral("lib/pellow")));
        const QString executable = tree.filePath(QStringLiteral("bin/pellow"));
        ASSERT_TRUE(QFile::copy(qEnvironmentVariable("PELLOW_BINARY"), executable));
        if (!c.program.isEmpty()) {
            for (const QString &file : {applicationProgram, module})
                ASSERT_TRUE(
                    QFile::copy(file, tree.filePath(c.program + QLatin1Char('/') + QFileInfo(file).fileName())));
        }
        if (!c.junk.isEmpty()) {
            QFile junk(tree.filePath(c.junk + QLatin1Char('/') + programName));
            ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
            junk.write("not a program");
            junk.setPermissions(junk.permissions() | QFileDevice::ExeOwner);
        }
        QString program = executable;
        if (c.viaLink) {
            program = tree.filePath(QStringLiteral("pellow-link"));
            ASSERT_TRUE(QFile::link(executable, program));
        }

        const ProcessRun run = runPellow({}, 1500, {}, program);
        EXPECT_EQ(run.finished, !c.starts);
        if (c.starts) {
            EXPECT_TRUE(run.err.contains("Launch at login default skipped: " + executable.toUtf8() + " is not"))
                << run.err.constData();
        } else {
            EXPECT_NE(run.status, 0);
            EXPECT_TRUE(run.err.startsWith("Pellow cannot start: its application program could not be started:"))
                << run.err.constData();
            EXPECT_TRUE(run.err.contains(programName.toUtf8())) << run.err.constData();
        }
        // Worker mode never needs the program.
        const ProcessRun worker = runPellow({QStringLiteral("--pellow-bluetooth-worker")}, 10000, {}, program);
        EXPECT_EQ(worker.status, 64);
        EXPECT_EQ(worker.err, QByteArray("Invalid Bluetooth worker arguments\n"));
    }
}
