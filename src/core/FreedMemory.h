#pragma once

namespace pellow {

// Gives the heap's free pages back to the system. The allocator keeps what
// a burst of short-lived allocations freed (a page laid out and drawn, the
// start-up) for later; a program that mostly idles should not sit on it.
void returnFreedMemory();

// One heap for every thread. A thread's own heap never gives back the free
// space at its top, so what a short-lived thread freed stayed resident; a
// tray utility's few threads allocate too little to contend for one.
void useOneHeap();

} // namespace pellow
