#include <QCoreApplication>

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
// QtDBus, sockets and queued calls work in the tests.
int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    setDefault("PELLOW_BINARY", PELLOW_TEST_BINARY);
    setDefault("PELLOW_FIXTURES", PELLOW_TEST_FIXTURES);
    setDefault("QT_QPA_PLATFORM", "offscreen");
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
