#pragma once

// libmpv is not linked: it pulls in some two hundred shared libraries
// (ffmpeg, the GPU stacks, audio servers), and loading them would delay the
// first frame of the window. The host's loader plug-in opens it when the
// first player needs it (or earlier in the background, once the window
// shows), and this table holds the functions the engine calls.

#include <mpv/client.h>
#include <mpv/render_gl.h>

#include <QString>

#include <functional>

class QzMpvLoader;

struct MpvApi {
#define QZ_MPV_FUNCTIONS(X)                                                                                            \
    X(create)                                                                                                          \
    X(initialize)                                                                                                      \
    X(terminate_destroy)                                                                                               \
    X(set_option_string)                                                                                               \
    X(set_wakeup_callback)                                                                                             \
    X(request_log_messages)                                                                                            \
    X(observe_property)                                                                                                \
    X(wait_event)                                                                                                      \
    X(set_property_string)                                                                                             \
    X(set_property_async)                                                                                              \
    X(get_property_string)                                                                                             \
    X(get_property_async)                                                                                              \
    X(command_async)                                                                                                   \
    X(free)                                                                                                            \
    X(error_string)                                                                                                    \
    X(render_context_create)                                                                                           \
    X(render_context_set_update_callback)                                                                              \
    X(render_context_update)                                                                                           \
    X(render_context_render)                                                                                           \
    X(render_context_free)
#define QZ_MPV_MEMBER(name) decltype(&::mpv_##name) name = nullptr;
    QZ_MPV_FUNCTIONS(QZ_MPV_MEMBER)
#undef QZ_MPV_MEMBER

    // The table, loading libmpv on the first call (through the host's loader
    // plug-in, or by the library's usual names when there is no host, as in
    // tests and tools). Null when libmpv or one of its functions is missing;
    // the engine then plays nothing and says so in the log. Any thread.
    static const MpvApi *get();
    // Starts loading on a worker thread and returns at once; a later get()
    // waits for it to finish rather than loading a second time.
    static void preload();
    // Whether loading has finished (successfully or not), without waiting.
    static bool settled();
    // "libmpv 2.1" once loaded.
    static QString version();
};

// mpv_terminate_destroy() waits for libmpv's threads to end, which can take
// long (a server that never answers), and so does taking a player's video
// down: such work runs on one worker thread, in the order it is handed over,
// and nothing waits for it but the end of the process.
namespace mpv_reaper {
void destroy(const MpvApi *api, mpv_handle *handle);
// Any other slow call into libmpv; what the job holds is released there too.
void run(std::function<void()> job);
// Jobs handed over and not yet done.
int pending();
// Waits until every job handed over so far is done (at most ms; -1 for no
// limit). True when none is left.
bool waitAll(int ms = -1);
} // namespace mpv_reaper
