#include "core/memory.h"

#include <cstdint>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qz {

void keepMemoryReturnable()
{
#if defined(__GLIBC__)
    // Blocks from 16 MiB on (answers, parser buffers, the arrays of a big
    // list) are mapped on their own and given back when freed; free memory
    // above 32 MiB at the top of a heap is given back. Setting them turns
    // glibc's moving thresholds off. Lower values cost every zap dearly: the
    // decoder's frames (a few MiB each) are freed and made again at each new
    // stream, and mapped on their own or trimmed away they come back as fresh
    // pages the kernel must fault in and zero (a zap took twice as long).
    // What a big list leaves below these bounds, trimFreedMemory() gives back.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 32 << 20);
    // One heap for every thread. The records of a big list are made on a
    // worker thread; in a heap of the worker's own, the memory they free
    // collects at its top, which glibc gives back only from the main heap
    // (malloc_trim included), so 20 to 35 MB of each big list stayed with the
    // process. Small blocks still come from each thread's own cache.
    mallopt(M_ARENA_MAX, 1);
#endif
}

void trimFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void preferHugePages(const void *block, std::size_t bytes)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t huge = std::uintptr_t(2) << 20;
    if (!block || bytes < 2 * huge)
        return;
    // Whole 4 KiB pages inside the block: the call must not reach memory
    // beyond it, which may belong to another mapping.
    constexpr std::uintptr_t page = 4096;
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(block) + page - 1) & ~(page - 1);
    const std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE); // a hint: failure changes nothing
#else
    (void)block;
    (void)bytes;
#endif
}

} // namespace qz
