#pragma once

#include <QString>

namespace pellow::bluez {

// The result code of a connection attempt for the D-Bus error name of its
// failing call; 0 for no error. The one table of these codes.
qint32 resultCode(const QString &errorName);

} // namespace pellow::bluez
