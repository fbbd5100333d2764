// Writes preferences in a tight loop until killed; the test kills it at random moments.
#include "core/Preferences.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    pellow::Preferences preferences(QString::fromLocal8Bit(argv[1]));
    QStringList addresses;
    for (int i = 0;; ++i) {
        addresses.append(QStringLiteral("AA:BB:CC:DD:EE:%1").arg(i % 100, 2, 10, QLatin1Char('0')));
        preferences.setValue(pellow::PreferenceKeys::managedDeviceAddresses, addresses);
        preferences.setValue(pellow::PreferenceKeys::autoReleaseHours, double(i));
    }
}
