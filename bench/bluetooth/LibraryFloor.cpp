// A process that loads a set of libraries, makes the application object the
// worker makes, and ends: the start-up cost no worker code can go below.

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return 0;
}
