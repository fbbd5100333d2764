#pragma once

namespace pellow {

// Gives the heap's free pages back to the system. The allocator keeps what
// a burst of short-lived allocations freed (a page laid out and drawn, the
// start-up) for later; a program that mostly idles should not sit on it.
void returnFreedMemory();

} // namespace pellow
