#include "playback/mpv_api.h"

#include "core/memory.h"

#include "platform/host_services.h"

#include <QCoreApplication>
#include <QLibrary>

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

namespace {

// The loader when the host lends none.
class OwnLoader : public QzMpvLoader
{
public:
    bool load() override
    {
        std::lock_guard g(_lock);
        if (_lib.isLoaded())
            return true;
        for (const char *name : {"libmpv.so.2", "libmpv.so.1", "mpv-2", "mpv"}) {
            _lib.setFileName(QString::fromLatin1(name));
            if (_lib.load())
                return true;
        }
        return false;
    }
    QString version() const override { return {}; }
    void *resolve(const char *symbol) override
    {
        std::lock_guard g(_lock);
        return _lib.isLoaded() ? reinterpret_cast<void *>(_lib.resolve(symbol)) : nullptr;
    }

private:
    std::mutex _lock;
    QLibrary _lib;
};

struct Loading {
    std::once_flag once;
    std::shared_future<const MpvApi *> result;
    std::promise<const MpvApi *> promise;
    std::mutex lock;
    bool started = false;
    QString version;
};

Loading &loading()
{
    static Loading *l = new Loading;
    return *l;
}

// The loader the host lends, or one of our own; read on the calling thread.
QzMpvLoader *loaderToUse()
{
    if (QzMpvLoader *lent = Host::get().context().mpvLoader)
        return lent;
    static auto *own = new OwnLoader; // kept, as the library is
    return own;
}

const MpvApi *load(QzMpvLoader *loader)
{
    static MpvApi api;
    if (!loader->load())
        return nullptr;
    bool complete = true;
#define QZ_MPV_RESOLVE(name)                                                                                           \
    api.name = reinterpret_cast<decltype(api.name)>(loader->resolve("mpv_" #name));                                   \
    complete = complete && api.name;
    QZ_MPV_FUNCTIONS(QZ_MPV_RESOLVE)
#undef QZ_MPV_RESOLVE
    if (!complete)
        return nullptr;
    QString version = loader->version();
    if (version.isEmpty()) {
        using ApiVersion = unsigned long (*)();
        if (auto fn = reinterpret_cast<ApiVersion>(loader->resolve("mpv_client_api_version"))) {
            const unsigned long v = fn();
            version = QStringLiteral("libmpv %1.%2").arg(v >> 16).arg(v & 0xffff);
        }
    }
    std::lock_guard g(loading().lock);
    loading().version = version;
    return &api;
}

// Runs the loading once, on the calling thread, whoever asks first.
void start(bool background)
{
    Loading &l = loading();
    {
        std::lock_guard g(l.lock);
        if (l.started)
            return;
        l.started = true;
        l.result = l.promise.get_future().share();
    }
    QzMpvLoader *loader = loaderToUse();
    if (background)
        std::thread([&l, loader] { l.promise.set_value(load(loader)); }).detach();
    else
        l.promise.set_value(load(loader));
}

} // namespace

const MpvApi *MpvApi::get()
{
    start(false);
    return loading().result.get();
}

void MpvApi::preload()
{
    start(true);
}

bool MpvApi::settled()
{
    Loading &l = loading();
    std::lock_guard g(l.lock);
    return l.started && l.result.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

QString MpvApi::version()
{
    std::lock_guard g(loading().lock);
    return loading().version;
}

// ---------------------------------------------------------------- reaper

namespace mpv_reaper {

namespace {

struct Reaper {
    std::mutex lock;
    std::condition_variable wake, done;
    std::deque<std::function<void()>> queue;
    int pending = 0;
    bool running = false;

    void loop()
    {
        std::unique_lock g(lock);
        for (;;) {
            wake.wait(g, [this] { return !queue.empty(); });
            std::function<void()> job = std::move(queue.front());
            queue.pop_front();
            g.unlock();
            job();
            job = nullptr; // what it holds goes here, on this thread
            g.lock();
            --pending;
            done.notify_all();
        }
    }
};

Reaper &reaper()
{
    // Never destroyed: its thread may still be inside libmpv while the
    // process's statics go.
    static Reaper *r = new Reaper;
    return *r;
}

void waitAtExit()
{
    // Every player ends before the process does: libmpv's threads must not
    // outlive the libraries they run in. A hung network read cannot hold the
    // exit for long: libmpv gives up after its network time-out.
    waitAll(10000);
}

} // namespace

void run(std::function<void()> job)
{
    Reaper &r = reaper();
    std::lock_guard g(r.lock);
    if (!r.running) {
        r.running = true;
        std::thread([&r] { r.loop(); }).detach();
        qAddPostRoutine(waitAtExit);
    }
    r.queue.push_back(std::move(job));
    ++r.pending;
    r.wake.notify_one();
}

void destroy(const MpvApi *api, mpv_handle *handle)
{
    if (api && handle)
        run([api, handle] {
            api->terminate_destroy(handle);
            // The player's decoders and caches are free now; they stay in
            // the heap for the next stream only while one plays.
            qz::trimFreedMemory();
        });
}

int pending()
{
    Reaper &r = reaper();
    std::lock_guard g(r.lock);
    return r.pending;
}

bool waitAll(int ms)
{
    Reaper &r = reaper();
    std::unique_lock g(r.lock);
    if (ms < 0) {
        r.done.wait(g, [&r] { return r.pending == 0; });
        return true;
    }
    return r.done.wait_for(g, std::chrono::milliseconds(ms), [&r] { return r.pending == 0; });
}

} // namespace mpv_reaper
