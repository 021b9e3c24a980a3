#include "playback/engine_video.h"

#include "core/clock.h"
#include "playback/engine.h"
#include "playback/engine_rules.h"
#include "platform/host_services.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QHash>
#include <QQuickWindow>
#include <QSGSimpleTextureNode>

#include <algorithm>
#include <thread>
#include <vector>

namespace {

constexpr int kMaxRetries = 60;
constexpr int kRetryMs = 500;
// How long the reaper waits for libmpv to close a retired picture's output.
constexpr int kVideoDownCheckMs = 5;
constexpr int kVideoDownChecks = 400;

void *procAddress(void *, const char *name)
{
    QOpenGLContext *gl = QOpenGLContext::currentContext();
    return gl ? reinterpret_cast<void *>(gl->getProcAddress(QByteArray(name))) : nullptr;
}

void onRenderUpdate(void *ctx)
{
    // A libmpv thread: only post.
    static_cast<MpvVideoSink *>(ctx)->post("update");
}

// Render contexts whose picture has gone. Freeing one makes libmpv take its
// player's video down first (decoder threads end, the output closes), which
// takes long; done where the picture goes, on the render thread while the UI
// thread waits for it to synchronise, it would hold both. So the player's
// video is taken down on the reaper's thread, and meanwhile the context waits
// here, looked after at each frame of its window (libmpv needs the render
// thread on the way), until freeing it is quick. When the window's scene
// graph goes, whatever is left is freed at once.
class Graveyard
{
public:
    static void retire(QQuickWindow *window, mpv_render_context *ctx, std::shared_ptr<MpvCore> core)
    {
        core->api->render_context_set_update_callback(ctx, nullptr, nullptr);
        Graveyard *g = window ? of(window) : nullptr;
        if (!g) {
            core->api->render_context_free(ctx);
            return;
        }
        auto down = std::make_shared<std::atomic<bool>>(false);
        mpv_reaper::run([core, down] {
            const MpvApi &mpv = *core->api;
            mpv.set_property_string(core->handle, "vid", "no");
            // The output closes a moment later; from then on the free is quick.
            for (int i = 0; i < kVideoDownChecks; ++i) {
                char *vo = mpv.get_property_string(core->handle, "current-vo");
                if (!vo)
                    break;
                mpv.free(vo);
                std::this_thread::sleep_for(std::chrono::milliseconds(kVideoDownCheckMs));
            }
            *down = true;
        });
        g->_items.push_back({ctx, std::move(core), std::move(down)});
        QMetaObject::invokeMethod(window, "update", Qt::QueuedConnection);
    }

private:
    struct Item {
        mpv_render_context *ctx;
        std::shared_ptr<MpvCore> core;
        std::shared_ptr<std::atomic<bool>> down;
    };

    // The graveyard of a window, made on first use; render thread only.
    static Graveyard *of(QQuickWindow *window)
    {
        static std::mutex lock;
        static QHash<QQuickWindow *, Graveyard *> all;
        std::lock_guard g(lock);
        if (Graveyard *found = all.value(window))
            return found;
        auto *made = new Graveyard;
        all.insert(window, made);
        QObject::connect(window, &QQuickWindow::afterRendering, window, [made, window] { made->lookAfter(window); },
                         Qt::DirectConnection);
        QObject::connect(
            window, &QQuickWindow::sceneGraphInvalidated, window,
            [made, window] {
                {
                    std::lock_guard g(lock);
                    all.remove(window);
                }
                for (Item &i : made->_items)
                    i.core->api->render_context_free(i.ctx);
                delete made;
            },
            Qt::DirectConnection);
        return made;
    }

    void lookAfter(QQuickWindow *window)
    {
        for (auto it = _items.begin(); it != _items.end();) {
            if (it->down->load()) {
                it->core->api->render_context_free(it->ctx);
                it = _items.erase(it); // the handle may go now, on the reaper's thread
            } else {
                // libmpv's output waits for each frame it queued to be drawn
                // (up to 200 ms) and cannot close meanwhile: take the frames
                // without drawing them.
                const MpvApi &mpv = *it->core->api;
                if (mpv.render_context_update(it->ctx) & MPV_RENDER_UPDATE_FRAME) {
                    int skip = 1;
                    int block = 0;
                    mpv_render_param params[] = {{MPV_RENDER_PARAM_SKIP_RENDERING, &skip},
                                                 {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                                 {MPV_RENDER_PARAM_INVALID, nullptr}};
                    mpv.render_context_render(it->ctx, params);
                }
                ++it;
            }
        }
        if (!_items.empty())
            QMetaObject::invokeMethod(window, "update", Qt::QueuedConnection);
    }

    std::vector<Item> _items;
};

// Lives on the scene graph's render thread. It owns the render context and
// hands it to its window's graveyard, which frees it there, with the GL
// context current, before the libmpv handle goes.
class MpvRenderer : public QQuickFramebufferObject::Renderer
{
public:
    ~MpvRenderer() override { freeContext(); }

    void synchronize(QQuickFramebufferObject *item) override
    {
        auto *video = static_cast<MpvVideo *>(item);
        _sink = video->sink();
        _window = video->window();
        const std::shared_ptr<MpvCore> core = video->core();
        if (core != _core) {
            freeContext();
            _core = core;
        }
        // libmpv has one render context per player: a second view of the
        // same engine tries again once the first one may have let go.
        if (video->takeRetry())
            _failed = false;
        const QSize surface = video->renderSize();
        if (surface.isValid() && !surface.isEmpty() && surface != _surface) {
            _surface = surface;
            invalidateFramebufferObject();
        }
    }

    QOpenGLFramebufferObject *createFramebufferObject(const QSize &size) override
    {
        const QSize s = _surface.isEmpty() ? size : _surface;
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
        return new QOpenGLFramebufferObject(s, format);
    }

    void render() override
    {
        if (!_ctx && _core && _core->handle && !_failed)
            createContext();
        QOpenGLFramebufferObject *fbo = framebufferObject();
        if (!_ctx || !fbo) {
            if (auto *gl = QOpenGLContext::currentContext()) {
                gl->functions()->glClearColor(0, 0, 0, 1);
                gl->functions()->glClear(GL_COLOR_BUFFER_BIT);
            }
            return;
        }
        const bool frame = _core->api->render_context_update(_ctx) & MPV_RENDER_UPDATE_FRAME;
        mpv_opengl_fbo target{int(fbo->handle()), fbo->width(), fbo->height(), 0};
        int flip = 0;
        int block = 0; // never hold the render thread for frame timing
        mpv_render_param params[] = {{MPV_RENDER_PARAM_OPENGL_FBO, &target},
                                     {MPV_RENDER_PARAM_FLIP_Y, &flip},
                                     {MPV_RENDER_PARAM_BLOCK_FOR_TARGET_TIME, &block},
                                     {MPV_RENDER_PARAM_INVALID, nullptr}};
        _core->api->render_context_render(_ctx, params);
        if (frame && _sink) {
            ++_sink->drawn;
            _sink->post("frameSwapped");
        }
    }

private:
    void createContext()
    {
        mpv_opengl_init_params init{&procAddress, nullptr};
        int advanced = 0;
        mpv_render_param params[] = {
            {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
            {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &init},
            {MPV_RENDER_PARAM_ADVANCED_CONTROL, &advanced},
            {MPV_RENDER_PARAM_INVALID, nullptr}};
        if (_core->api->render_context_create(&_ctx, _core->handle, params) < 0) {
            _ctx = nullptr;
            _failed = true;
            if (_sink)
                _sink->post("renderContextFailed");
            return;
        }
        if (_sink)
            _core->api->render_context_set_update_callback(_ctx, &onRenderUpdate, _sink.get());
        if (_sink)
            _sink->post("renderContextCreated");
    }

    void freeContext()
    {
        if (_ctx) {
            Graveyard::retire(_window, _ctx, _core);
            _ctx = nullptr;
        }
        _failed = false;
        _core.reset();
    }

    std::shared_ptr<MpvCore> _core;
    std::shared_ptr<MpvVideoSink> _sink;
    QQuickWindow *_window = nullptr; // the window whose render thread this is
    mpv_render_context *_ctx = nullptr;
    QSize _surface;
    bool _failed = false;
};

} // namespace

void MpvVideoSink::post(const char *method)
{
    std::lock_guard<std::mutex> g(lock);
    if (target)
        QMetaObject::invokeMethod(target, method, Qt::QueuedConnection);
}

MpvVideo::MpvVideo(QQuickItem *parent) : QQuickFramebufferObject(parent), _sink(std::make_shared<MpvVideoSink>())
{
    _sink->target = this;
    setClip(true);
    connect(this, &QQuickItem::visibleChanged, this, &MpvVideo::updateAwake);
}

MpvVideo::~MpvVideo()
{
    {
        std::lock_guard<std::mutex> g(_sink->lock);
        _sink->target = nullptr;
    }
    if (_awake)
        screen_awake::release();
}

QQuickFramebufferObject::Renderer *MpvVideo::createRenderer() const
{
    return new MpvRenderer;
}

void MpvVideo::setEngine(MpvEngine *e)
{
    if (e == _engine)
        return;
    if (_engine)
        disconnect(_engine, nullptr, this, nullptr);
    _engine = e && !e->isDisposed() ? e : nullptr;
    _core = _engine ? _engine->core() : nullptr;
    if (_engine) {
        connect(_engine, &MpvEngine::surfaceChanged, this, [this] {
            const QSize s = _engine->surfaceSize();
            setImplicitSize(s.width(), s.height());
            if (s.isEmpty() && _hasFrame) {
                _hasFrame = false;
                emit hasFrameChanged();
            }
            update();
        });
        connect(_engine, &MpvEngine::playingStream, this, &MpvVideo::updateAwake);
        connect(_engine, &MpvEngine::disposing, this, &MpvVideo::engineGone);
        connect(_engine, &QObject::destroyed, this, &MpvVideo::engineGone);
        // The host's video output plug-in says whether there is an OpenGL
        // scene to render into; without one, playback goes on without video.
        const QzVideoOutput *plugin = Host::get().context().videoOutput;
        if (plugin && !plugin->available())
            _engine->outputSettled(false);
        else
            _engine->outputCreating();
    }
    updateAwake();
    update();
    emit engineChanged();
}

void MpvVideo::engineGone()
{
    // The renderer lets go of the handle at the next frame.
    if (_engine)
        disconnect(_engine, nullptr, this, nullptr);
    _engine = nullptr;
    _core.reset();
    updateAwake();
    update();
    emit engineChanged();
}

void MpvVideo::setFitMode(int fit)
{
    if (fit == _fit)
        return;
    _fit = fit;
    update();
    emit fitModeChanged();
}

QSize MpvVideo::surface() const
{
    return _engine ? _engine->surfaceSize() : QSize();
}

QSize MpvVideo::renderSize() const
{
    // libmpv draws the picture at the size it takes on screen, as it does in a
    // window of its own, never above the video's own size: drawing a large
    // video at full size with software OpenGL, only for the scene graph to
    // scale it down, costs a frame's time at every new picture.
    const QSize video = surface();
    if (video.isEmpty())
        return video;
    const QRectF shown = engine_rules::fitRect(FitMode::Value(_fit), size(), QSizeF(video));
    const qreal dpr = window() ? window()->effectiveDevicePixelRatio() : 1.0;
    const qreal scale = std::max(shown.width() / video.width(), shown.height() / video.height()) * dpr;
    if (!(scale > 0) || scale >= 1)
        return video;
    return QSize(std::max(1, qRound(video.width() * scale)), std::max(1, qRound(video.height() * scale)));
}

void MpvVideo::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickFramebufferObject::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        update();
}

QSGNode *MpvVideo::updatePaintNode(QSGNode *node, UpdatePaintNodeData *data)
{
    QSGNode *n = QQuickFramebufferObject::updatePaintNode(node, data);
    if (auto *texture = dynamic_cast<QSGSimpleTextureNode *>(n)) {
        const QSize s = surface();
        texture->setRect(engine_rules::fitRect(FitMode::Value(_fit), size(), QSizeF(s)));
        texture->setFiltering(QSGTexture::Linear);
    }
    return n;
}

void MpvVideo::renderContextCreated()
{
    _retries = 0;
    if (_engine)
        _engine->outputSettled(true);
}

void MpvVideo::renderContextFailed()
{
    if (!_engine)
        return;
    _engine->outputSettled(false);
    if (_retries++ < kMaxRetries) {
        Clock::get().schedule(kRetryMs, this, [this] {
            _retry = true;
            update();
        });
    }
}

void MpvVideo::frameSwapped()
{
    if (!_engine || _engine->surfaceSize().isEmpty())
        return;
    if (!_hasFrame) {
        _hasFrame = true;
        emit hasFrameChanged();
        updateAwake();
    }
    emit frameRendered();
}

void MpvVideo::updateAwake()
{
    const bool want = _engine && _engine->playing() && isVisible();
    if (want == _awake)
        return;
    _awake = want;
    want ? screen_awake::hold() : screen_awake::release();
}
