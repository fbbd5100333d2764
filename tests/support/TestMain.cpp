#ifdef PELLOW_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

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
// QtDBus, sockets and queued calls work in the tests; a widget one for pages.
int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    setDefault("PELLOW_BINARY", PELLOW_TEST_BINARY);
    setDefault("PELLOW_FIXTURES", PELLOW_TEST_FIXTURES);
    setDefault("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
