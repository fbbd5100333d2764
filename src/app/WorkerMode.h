#pragma once

#include <QStringList>

namespace pellow {

// The body of worker mode: arguments are those after the worker flag; the
// result is the process exit status.
int runWorker(const QStringList &arguments);

} // namespace pellow
