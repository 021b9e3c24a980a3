#include "provider/decode.h"

namespace xt {

QThreadPool *decodePool()
{
    // Two threads: a big list and the guides of a screen can decode at once.
    // A thread (and the parser it keeps for big answers) lives on for two
    // minutes, so the channel list fetched every minute finds it again.
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(2);
        p->setExpiryTimeout(120000);
        return p;
    }();
    return pool;
}

} // namespace xt
