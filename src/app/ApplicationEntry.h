#pragma once

// The one symbol of the application module (libpellow-app.so), which the
// executable looks up after it has decided on application mode. It gets the
// process's arguments unchanged and returns the exit status.
extern "C" int pellow_run_application(int argc, char **argv);

namespace pellow {
inline constexpr char kApplicationEntry[] = "pellow_run_application";
} // namespace pellow
