#include "core/memory.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qz {

int heapCount()
{
#if defined(__GLIBC__)
    char *text = nullptr;
    std::size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (!out)
        return 0;
    malloc_info(0, out);
    std::fclose(out);
    int heaps = 0;
    for (const char *at = text; (at = std::strstr(at, "<heap nr=")); ++at)
        ++heaps;
    std::free(text);
    return heaps;
#else
    return 0;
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
