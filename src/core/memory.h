#pragma once

#include <cstddef>

namespace qz {

// Makes memory that the program frees go back to the system. glibc raises its
// thresholds for mapping big blocks and for trimming free heap memory after
// the first big block is freed; from then on the blocks of a big answer land
// in the heap and stay with the process after their use (hundreds of MB over
// a session of channel-list refreshes and failed loads). Fixed thresholds keep
// big blocks mapped and returned on free, and one heap for all threads lets
// trimFreedMemory() reach everything. Called once at start, before any thread
// is made; does nothing where the C library has no such knobs.
void keepMemoryReturnable();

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
