#include <QCoreApplication>

#include <gtest/gtest.h>

// Every test binary gets a Qt application object on the main thread, so
// QtDBus, sockets and queued calls work in the tests.
int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
