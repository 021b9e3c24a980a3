#pragma once

#include <cstddef>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace qz {

// Makes memory that the program frees go back to the system. glibc raises its
// thresholds for mapping big blocks and for trimming free heap memory after
// the first big block is freed; from then on the blocks of a big answer land
// in the heap and stay with the process after their use (hundreds of MB over
// a session of channel-list refreshes and failed loads). Fixed thresholds keep
// big blocks mapped and returned on free, and one heap for all threads lets
// trimFreedMemory() reach everything. Called once at start, before any thread
// is made (the host program does it first thing): glibc fixes its number of
// heaps when more than eight threads have allocated, and a limit given after
// that is ignored. Does nothing where the C library has no such knobs.
// Defined here so that the host program, which links nothing of the core,
// makes the same settings.
inline void keepMemoryReturnable()
{
#if defined(__GLIBC__)
    // Blocks from 16 MiB on (answers, parser buffers, the arrays of a big
    // list) are mapped on their own and given back when freed; free memory
    // at the top of the heap is given back by itself only above 256 MiB.
    // Setting them turns glibc's moving thresholds off. Lower values cost
    // every zap dearly: the decoders' frames (a few MiB each, tens of MiB in
    // all) are freed and made again at each new stream, and mapped on their
    // own or trimmed away they come back as fresh pages the kernel must fault
    // in and zero (a zap took twice as long). Free memory goes back through
    // trimFreedMemory() instead: after a big list, a failed transfer, once a
    // new stream has played a while and when a player ends.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // One heap for every thread. The records of a big list are made on a
    // worker thread; in a heap of the worker's own, the memory they free
    // collects at its top, which glibc gives back only from the main heap
    // (malloc_trim included), so 20 to 35 MB of each big list stayed with the
    // process. A heap per thread also keeps, each up to the trim threshold,
    // what the threads of each stream (demuxer, decoders, audio) freed, and
    // the process grows with every zap. Small blocks still come from each
    // thread's own cache.
    mallopt(M_ARENA_MAX, 1);
#endif
}

// How many heaps the C library keeps (one per thread that allocated, up to
// its limit, when the setting above came too late); 0 where it cannot tell.
int heapCount();

// Gives the free memory inside the heaps back to the system. Freed small
// blocks (the texts of a big list's records) leave whole free pages inside a
// thread's heap that glibc returns only from its top; this returns them all.
// Takes a few milliseconds: for worker threads, after a big value is gone.
void trimFreedMemory();

// Asks for huge pages behind a big block that is about to be filled (an
// answer's body, a parser's buffers, the records of a big list): one fault
// per 2 MiB instead of one per 4 KiB, which is most of the cost of touching
// fresh memory. Only the whole pages inside the block are concerned; small
// blocks and systems without the feature are left as they are. Not for a
// block that will be grown: the hint splits its mapping, and glibc then
// copies it on the next growth instead of moving its pages.
void preferHugePages(const void *block, std::size_t bytes);

} // namespace qz
