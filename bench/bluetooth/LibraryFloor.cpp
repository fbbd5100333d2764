// A process that loads application mode's libraries, makes the application
// object and ends: what the worker would pay if it still loaded them.

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    return 0;
}
