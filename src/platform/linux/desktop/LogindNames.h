/*
 * D-Bus names of logind, shared so that its users address the same service, manager object and
 * interfaces.
 */
#pragma once

#include <QString>

namespace pellow::logind {

inline const QString service = QStringLiteral("org.freedesktop.login1");
inline const QString managerPath = QStringLiteral("/org/freedesktop/login1");
inline const QString managerInterface = QStringLiteral("org.freedesktop.login1.Manager");
inline const QString sessionInterface = QStringLiteral("org.freedesktop.login1.Session");

} // namespace pellow::logind
