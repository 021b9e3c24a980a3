#pragma once

#include "core/memory.h"

#include <QRunnable>
#include <QThreadPool>

#include <utility>

namespace qz {

// Lets a big value go on a worker thread. Freeing a list of 200 000 channels
// is hundreds of thousands of frees, tens of milliseconds that the user
// interface thread must not spend; the memory they free is then given back.
// A value still shared elsewhere only loses this reference there.
template<typename T>
void disposeOffThread(T &&value)
{
    QThreadPool::globalInstance()->start(QRunnable::create([v = std::move(value)]() mutable {
        { T gone = std::move(v); }
        trimFreedMemory();
    }));
}

} // namespace qz
