#pragma once

#include <string>
#include <vector>

namespace pellow {

// The body of worker mode: arguments are those after the worker flag; the
// result is the process exit status. Plain C++ on sd-bus: the worker links no Qt.
int runWorker(const std::vector<std::string> &arguments);

} // namespace pellow
