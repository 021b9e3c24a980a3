#pragma once

#include "playback/engine.h"
#include "playback/engine_types.h"
#include "playback/mpv_api.h"

#include <QPointer>
#include <QQuickFramebufferObject>

#include <atomic>
#include <memory>
#include <mutex>

// The libmpv handle, shared by the engine and the video output's renderer:
// the renderer frees its render context (on the render thread) before it lets
// go, and the handle is destroyed with its last owner, so the render context
// always goes first. The destruction itself runs on the reaper's thread.
struct MpvCore {
    const MpvApi *api = nullptr;
    mpv_handle *handle = nullptr;
    MpvCore() = default;
    MpvCore(const MpvCore &) = delete;
    MpvCore &operator=(const MpvCore &) = delete;
    ~MpvCore();
};

// Where libmpv's render thread and the scene graph's render thread may post
// to the item: the item clears the target when it goes.
struct MpvVideoSink {
    std::mutex lock;
    QObject *target = nullptr;
    // Video frames drawn so far, counted on the render thread: whoever
    // watches the window's swaps can tell which one first shows a new frame.
    std::atomic<quint64> drawn{0};
    void post(const char *method);
};

// The video picture: libmpv renders each frame through its OpenGL render API
// into a surface of the video's display size (rotation applied), or of the
// size it is shown at when that is smaller; the scene graph places it into the
// item by the fit mode.
class MpvVideo : public QQuickFramebufferObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(MpvEngine *engine READ engine WRITE setEngine NOTIFY engineChanged)
    Q_PROPERTY(int fitMode READ fitMode WRITE setFitMode NOTIFY fitModeChanged)
    Q_PROPERTY(bool hasFrame READ hasFrame NOTIFY hasFrameChanged)
public:
    explicit MpvVideo(QQuickItem *parent = nullptr);
    ~MpvVideo() override;

    Renderer *createRenderer() const override;

    MpvEngine *engine() const { return _engine; }
    void setEngine(MpvEngine *e);
    int fitMode() const { return _fit; }
    void setFitMode(int fit);
    bool hasFrame() const { return _hasFrame; }

    // Read by the renderer while the UI thread waits (synchronize).
    std::shared_ptr<MpvCore> core() const { return _core; }
    QSize surface() const;
    // The size libmpv draws the picture at: the video's display size, or
    // less where the view shows it smaller.
    QSize renderSize() const;
    const std::shared_ptr<MpvVideoSink> &sink() const { return _sink; }
    bool takeRetry() { return std::exchange(_retry, false); }

signals:
    void engineChanged();
    void fitModeChanged();
    void hasFrameChanged();
    // A frame was rendered (the first one of an open included).
    void frameRendered();

protected:
    QSGNode *updatePaintNode(QSGNode *node, UpdatePaintNodeData *data) override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    Q_INVOKABLE void renderContextCreated();
    Q_INVOKABLE void renderContextFailed();
    Q_INVOKABLE void frameSwapped();
    void engineGone();
    void updateAwake();

    QPointer<MpvEngine> _engine;
    std::shared_ptr<MpvCore> _core;
    std::shared_ptr<MpvVideoSink> _sink;
    int _fit = FitMode::Fit;
    bool _hasFrame = false;
    bool _awake = false;
    bool _retry = false;
    int _retries = 0;
};

// Keeps the display from sleeping while any holder wants it.
namespace screen_awake {
void hold();
void release();
bool held();
} // namespace screen_awake
