/*
 * Supplies the computer's names, the pretty one parsed from the machine-info file at each call and
 * the network one from Qt.
 */
#include "platform/linux/desktop/HostComputerName.h"

#include "platform/linux/desktop/EnvFile.h"

#include <QFile>
#include <QSysInfo>

namespace pellow {

HostComputerName::HostComputerName(QString machineInfoPath) : machineInfoPath_(std::move(machineInfoPath)) {}

QString HostComputerName::localizedName() const
{
    QFile file(machineInfoPath_);
    // A file that can't be opened gives the same empty name as a missing key.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return envFileValue(QString::fromUtf8(file.readAll()), QStringLiteral("PRETTY_HOSTNAME")).value_or(QString());
}

QString HostComputerName::hostName() const
{
    return QSysInfo::machineHostName();
}

} // namespace pellow
