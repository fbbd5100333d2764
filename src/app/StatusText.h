#pragma once

#include <string>
#include <string_view>

namespace pellow {

// The running instance's status report (the JSON of `statusReport`) as lines
// for a person. Names and results come from devices and peers: their control
// characters are escaped, so none reaches the terminal.
std::string formatStatusReport(std::string_view json);

} // namespace pellow
