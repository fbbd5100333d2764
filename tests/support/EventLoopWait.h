#pragma once

#include <functional>

namespace pellow::test {

// Runs the Qt event loop (real sockets, D-Bus replies) until done() holds or
// the real-time limit passes; returns done(). For waits on real processes and
// services only: the logic's own delays run on the virtual clock.
bool waitFor(const std::function<bool()> &done, int limitMs = 10000);

} // namespace pellow::test
