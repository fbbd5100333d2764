#pragma once

#include <QString>

#include <optional>

namespace pellow {

// The value of key in a shell-style KEY=VALUE file (/etc/machine-info,
// /etc/os-release): quotes and backslashes are undone as a shell would,
// '#' and ';' lines are comments, the last assignment wins.
std::optional<QString> envFileValue(const QString &content, const QString &key);

} // namespace pellow
