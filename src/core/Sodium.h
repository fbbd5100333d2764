#pragma once

namespace pellow {

// Starts libsodium once for the process (it must be started before its first
// use); false when it cannot, such as without a random source.
bool sodiumReady();

} // namespace pellow
