#include "platform/sys/Memory.h"

#include <malloc.h>

namespace plat::sys {

void GiveLargeBlocksBack()
{
    // A fixed threshold also stops the C library from raising it after each
    // large block freed, which would put the next ones in the heap.
    constexpr int kOwnPages = 256 * 1024;
    mallopt(M_MMAP_THRESHOLD, kOwnPages);
    mallopt(M_TRIM_THRESHOLD, 2 * kOwnPages);
}

void GiveFreedMemoryBack() { malloc_trim(0); }

} // namespace plat::sys
