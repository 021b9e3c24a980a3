#pragma once

#include "core/tasks.h"
#include "playback/engine_rules.h"
#include "playback/engine_types.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSize>

#include <atomic>
#include <coroutine>
#include <memory>
#include <vector>

class QQuickItem;
class QzTimer;
struct MpvCore;
struct mpv_event;
struct mpv_event_property;

// The playback engine as the players see it: open an address, show its
// picture, pause, seek, and hear through signals when playback runs, fails
// for good or has ended, and what size the video has. Signals are broadcast:
// a receiver gets what is emitted after it connected, nothing is replayed.
class PlayEngine : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("an interface")
public:
    using QObject::QObject;

    // For diagnostics, e.g. "mpv/auto".
    virtual QString name() const = 0;
    // Plays the address, replacing what played before. Completes when the
    // open has been issued, not when the stream plays.
    virtual QCoro::Task<> open(QString address, bool live) = 0;
    // The video picture, with on-screen controls when not live.
    virtual QQuickItem *view(bool live, QQuickItem *parent) = 0;
    Q_INVOKABLE virtual void playOrPause() = 0;
    Q_INVOKABLE virtual void seekBy(qint64 deltaMs) = 0;
    // Stops, releases the player; no signal is emitted afterwards.
    virtual void dispose() = 0;

signals:
    void position(qint64 ms);
    void size(int width, int height);
    // Playback has started or resumed after a stall.
    void ready();
    // Playback failed for good, or "completed" when the stream has ended.
    void fatal(const QString &text);
};

// The engine on libmpv. Events of libmpv's threads reach it through the
// wakeup callback, which only posts; they are handled here on the UI thread
// in the order libmpv produced them.
class MpvEngine : public PlayEngine
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("created by the players")
    Q_PROPERTY(bool playing READ playing NOTIFY playingStream)
    Q_PROPERTY(qint64 pos READ pos NOTIFY posChanged)
    Q_PROPERTY(qint64 duration READ duration NOTIFY durationChanged)
    Q_PROPERTY(qint64 buffer READ buffer NOTIFY bufferChanged)
    Q_PROPERTY(bool buffering READ buffering NOTIFY bufferingChanged)
    Q_PROPERTY(bool completed READ completed NOTIFY completedChanged)
    Q_PROPERTY(QSize videoSize READ videoSize NOTIFY videoSizeChanged)
    Q_PROPERTY(QString subtitleText READ subtitleText NOTIFY subtitleTextChanged)
    Q_PROPERTY(QList<TrackInfo> audioTracks READ audioTracks NOTIFY tracksStream)
    Q_PROPERTY(QList<TrackInfo> subTracks READ subTracks NOTIFY tracksStream)
    Q_PROPERTY(TrackInfo audioTrack READ audioTrack NOTIFY tracksStream)
    Q_PROPERTY(TrackInfo subTrack READ subTrack NOTIFY tracksStream)
    Q_PROPERTY(bool tsHint READ tsHint WRITE setTsHint)
public:
    explicit MpvEngine(const QString &hwdec = QStringLiteral("auto"), QObject *parent = nullptr);
    ~MpvEngine() override;

    QString name() const override { return QStringLiteral("mpv/") + _hwdec; }
    QCoro::Task<> open(QString address, bool live) override;
    QQuickItem *view(bool live, QQuickItem *parent) override;
    // The view with a fit mode and a subtitle style, never with controls.
    QQuickItem *viewWith(FitMode::Value fit, const SubtitleStyle &style, QQuickItem *parent);
    Q_INVOKABLE void play();
    Q_INVOKABLE void pause();
    Q_INVOKABLE void playOrPause() override;
    Q_INVOKABLE void seekBy(qint64 deltaMs) override;
    Q_INVOKABLE void seekTo(qint64 ms);
    void dispose() override;
    bool isDisposed() const { return _disposed; }

    // Any libmpv property as text; "" when it cannot be read.
    Q_INVOKABLE QString prop(const QString &name) const;
    // Writes a libmpv property; false when libmpv refuses.
    Q_INVOKABLE bool setProp(const QString &name, const QString &value);
    void setAudio(const TrackInfo &track);
    void setSub(const TrackInfo &track);

    bool tsHint() const { return _tsHint; }
    void setTsHint(bool on) { _tsHint = on; }
    bool playing() const { return _playing; }
    qint64 pos() const { return _pos; }
    qint64 duration() const { return _duration; }
    qint64 buffer() const { return _buffer; }
    bool buffering() const { return _buffering; }
    bool completed() const { return _completed; }
    QSize videoSize() const { return _videoSize; }
    // The display size of the picture, rotation applied: the output surface.
    QSize surfaceSize() const { return _surface; }
    QString subtitleText() const { return _subtitleText; }
    QList<TrackInfo> audioTracks() const { return _audioTracks; }
    QList<TrackInfo> subTracks() const { return _subTracks; }
    TrackInfo audioTrack() const { return _audioTrack; }
    TrackInfo subTrack() const { return _subTrack; }

    static SubtitleStyle defaultSubtitleStyle() { return SubtitleStyle{}; }
    Q_INVOKABLE double subtitleScale(double w, double h) const;
    // A duration as "m:ss" or "h:mm:ss" for the on-screen controls.
    Q_INVOKABLE QString clockText(qint64 ms) const;

    // For the video output: the shared libmpv handle, and the output's state.
    std::shared_ptr<MpvCore> core() const { return _core; }
    void outputCreating();
    void outputSettled(bool ok);

signals:
    void playingStream(bool playing);
    void posChanged();
    void tracksStream();
    void durationChanged();
    void bufferChanged();
    void bufferingChanged();
    void completedChanged();
    void videoSizeChanged();
    void surfaceChanged();
    void subtitleTextChanged();
    void disposing();

private:
    enum class Output { None, Creating, Ready, Failed };
    struct OutputWait {
        MpvEngine *e;
        bool await_ready() const noexcept { return e->_output != Output::Creating; }
        void await_suspend(std::coroutine_handle<> h) { e->_outputWaiters.push_back(h); }
        void await_resume() const noexcept {}
    };

    static void onWakeup(void *ctx);
    void configure();
    void drain();
    void handleEvent(const mpv_event &ev);
    void handleProperty(quint64 id, const mpv_event_property &p);
    void handleLog(const QString &prefix, const QString &level, const QString &text);
    void handleVideoParams(const mpv_event_property &p);
    void logAudio(const mpv_event_property &p);
    void handleTrackList(const mpv_event_property &p);
    void subFallback(const QList<engine_rules::SubCandidate> &subs);
    void setBuffering(bool on);
    void setPlaying(bool on);
    // Emits ready when playback has come to run: a stream is open, not
    // paused and not waiting.
    void updateRunning();
    void giveBackLater();
    void setSubtitleLines(const QString &primary, const QString &secondary);
    void clearTracks();
    void subVis(const QString &codec, bool wait = false);
    void startDeinterlaceWatch();
    void deinterlaceTick();
    void setAsync(const char *name, const QString &value);
    void command(const QStringList &args);
    void resumeOutputWaiters();

    std::shared_ptr<MpvCore> _core;
    QString _hwdec;
    bool _tsHint = true;
    int _giveBackGeneration = 0; // the last give-back asked for; an open makes it void
    bool _deinterlacing = false; // the watch turned deinterlacing on for this stream
    QString _lavfFormat;         // "demuxer-lavf-format" as last written
    bool _subVisible = false; // "sub-visibility" as last written
    bool _disposed = false;
    std::atomic<bool> _drainPosted{false};

    Output _output = Output::None;
    std::vector<std::coroutine_handle<>> _outputWaiters;
    quint64 _outputTimer = 0;

    QzTimer *_deint = nullptr;
    int _deintTicks = 0;

    bool _playing = false;
    bool _buffering = false;
    bool _completed = false;
    qint64 _pos = 0;
    qint64 _duration = 0;
    qint64 _buffer = 0;
    QSize _videoSize;
    QSize _surface;
    QString _sub1, _sub2, _subtitleText;
    QList<TrackInfo> _audioTracks, _subTracks;
    QString _videoTrackId; // the stream's first video track, from the observed track list
    QString _hwdecCurrent; // observed "hwdec-current"
    QString _subCodec;     // the codec of the observed current subtitle track
    QString _audioLogged;  // the last "mpv audio" line written
    bool _fileLoaded = false;      // libmpv has made its own track choice for this open
    bool _inFile = false;          // between libmpv's start and end of a file
    bool _running = false;         // playing the open stream: the last ready holds
    bool _subFallbackDone = false; // the subtitle choice of this open is settled
    TrackInfo _audioTrack{QStringLiteral("auto")}, _subTrack{QStringLiteral("auto")};
    qz::TaskScope _tasks; // last: an open waiting for the video output ends with the engine
};

// The debug log: standard output and "qz-debug.log" in the temporary folder,
// only when QZ_DEBUG is set.
namespace qzdebug {
bool enabled();
void line(const QString &text);
} // namespace qzdebug
