#include "core/FreedMemory.h"

#include <malloc.h>

namespace pellow {

void returnFreedMemory()
{
#ifdef __GLIBC__
    ::malloc_trim(0);
#endif
}

} // namespace pellow
