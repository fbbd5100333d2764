/*
 * Adjusts glibc's malloc; with another C library both functions do nothing.
 */
#include "core/FreedMemory.h"

#include <malloc.h>

namespace pellow {

void returnFreedMemory()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

void useOneHeap()
{
#ifdef __GLIBC__
    ::mallopt(M_ARENA_MAX, 1);
#endif
}

} // namespace pellow
