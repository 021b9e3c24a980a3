#pragma once

// What the host program does first, before the toolkit makes its first
// thread: the C library's memory settings of the core (core/memory.h), which
// only hold when made before any thread allocated.

#include "core/memory.h"

inline void qzPrepareProcess()
{
    qz::keepMemoryReturnable();
}
