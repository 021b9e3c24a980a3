#include "provider/decode.h"

namespace xt {

QThreadPool *decodePool()
{
    // Two threads: a big list and the guides of a screen can decode at once.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        return p;
    }();
    return pool;
}

} // namespace xt
