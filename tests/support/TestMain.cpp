#ifdef PELLOW_TEST_WIDGETS
#include <QApplication>
#else
#include <QCoreApplication>
#endif

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// A value already in the environment wins, so a test can be run by hand against other files.
void setDefault(const char *name, const char *value)
{
    if (!qEnvironmentVariableIsSet(name))
        qputenv(name, value);
}

} // namespace

// Every test binary gets a Qt application object on the main thread, so
// QtDBus, sockets and queued calls work in the tests; page and window tests
// get a QApplication.
int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    setDefault("PELLOW_BINARY", PELLOW_TEST_BINARY);
    setDefault("PELLOW_FIXTURES", PELLOW_TEST_FIXTURES);
    setDefault("QT_QPA_PLATFORM", "offscreen");
    // Without a runtime folder Qt falls back to a shared one in /tmp that outlives the run.
    QTemporaryDir runtime;
    if (runtime.isValid())
        setDefault("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit().constData());
#ifdef PELLOW_TEST_WIDGETS
    QApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
    return RUN_ALL_TESTS();
}
