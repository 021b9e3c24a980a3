#include "playback/engine.h"

#include "core/clock.h"
#include "core/diag.h"
#include "playback/engine_rules.h"
#include "playback/engine_video.h"
#include "platform/host_services.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>

#include <clocale>
#include <utility>

namespace {

// How long an open waits for the video output before it loads anyway.
constexpr qint64 kOutputWaitMs = 5000;

QString lavfOptions()
{
    const QStringList protocols = {QStringLiteral("udp"),  QStringLiteral("rtp"),  QStringLiteral("tcp"),
                                   QStringLiteral("tls"),  QStringLiteral("data"), QStringLiteral("file"),
                                   QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("crypto")};
    return QStringList{QStringLiteral("seg_max_retry=5"), QStringLiteral("strict=experimental"),
                       QStringLiteral("allowed_extensions=ALL"),
                       QStringLiteral("protocol_whitelist=[") + protocols.join(QLatin1Char(',')) + QLatin1Char(']')}
        .join(QLatin1Char(','));
}

} // namespace

MpvCore::~MpvCore()
{
    // Whoever lets go last (the UI thread or the render thread) does not wait
    // for libmpv's threads to end.
    if (handle)
        mpv_reaper::destroy(api, handle);
}

MpvEngine::MpvEngine(const QString &hwdec, QObject *parent)
    : PlayEngine(parent), _core(std::make_shared<MpvCore>()), _hwdec(hwdec)
{
    // libmpv refuses to start with a numeric locale other than "C".
    std::setlocale(LC_NUMERIC, "C");
    _core->api = MpvApi::get();
    if (!_core->api)
        Diag::add(QStringLiteral("mpv library not found"));
    else
        _core->handle = _core->api->create();
    configure();
}

MpvEngine::~MpvEngine()
{
    dispose();
}

void MpvEngine::configure()
{
    mpv_handle *h = _core->handle;
    if (!h)
        return;
    const MpvApi &mpv = *_core->api;
    const std::pair<const char *, QString> options[] = {
        {"vid", QStringLiteral("no")},
        {"idle", QStringLiteral("yes")},
        {"pause", QStringLiteral("yes")},
        {"keep-open", QStringLiteral("yes")},
        {"audio-display", QStringLiteral("no")},
        {"network-timeout", QStringLiteral("5")},
        {"scale", QStringLiteral("bilinear")},
        {"dscale", QStringLiteral("bilinear")},
        {"dither", QStringLiteral("no")},
        {"correct-downscaling", QStringLiteral("no")},
        {"linear-downscaling", QStringLiteral("no")},
        {"sigmoid-upscaling", QStringLiteral("no")},
        {"hdr-compute-peak", QStringLiteral("no")},
        {"cache", QStringLiteral("yes")},
        {"cache-on-disk", QStringLiteral("yes")},
        // libmpv has no cache folder of its own; without one it keeps the
        // cache in memory and logs an error at every open.
        {"cache-dir", QDir::tempPath()},
        {"hr-seek", QStringLiteral("yes")},
        {"hr-seek-framedrop", QStringLiteral("no")},
        {"subs-fallback", QStringLiteral("yes")},
        {"subs-with-matching-audio", QStringLiteral("yes")},
        {"osc", QStringLiteral("no")},
        {"osd-level", QStringLiteral("0")},
        {"demuxer-max-bytes", QStringLiteral("16777216")},
        {"demuxer-max-back-bytes", QStringLiteral("16777216")},
        {"demuxer-lavf-o", lavfOptions()},
        {"sub-ass", QStringLiteral("no")},
        {"sub-visibility", QStringLiteral("no")},
        {"secondary-sub-visibility", QStringLiteral("no")},
        // No helper programs or scripts run on behalf of a stream address.
        {"ytdl", QStringLiteral("no")},
        {"load-scripts", QStringLiteral("no")},
        {"input-default-bindings", QStringLiteral("no")},
        // The picture's surface has the video's shape, give or take the
        // rounding of a scaled-down size; the view places it by the fit mode.
        {"keepaspect", QStringLiteral("no")},
    };
    for (const auto &[name, value] : options) {
        // An option this libmpv does not know is dropped with a line in the
        // log; "subs-fallback" (newer than 0.35) is then done by the engine.
        const int rc = mpv.set_option_string(h, name, value.toUtf8().constData());
        if (rc < 0)
            Diag::add(QStringLiteral("mpv option %1=%2 refused: %3")
                          .arg(QLatin1String(name), value, QString::fromUtf8(mpv.error_string(rc))));
    }

    // Everything libmpv says reaches the UI thread through one queued call.
    mpv.set_wakeup_callback(h, &MpvEngine::onWakeup, this);
    mpv.request_log_messages(h, "info");
    if (mpv.initialize(h) < 0) {
        Diag::add(QStringLiteral("mpv init failed"));
        return;
    }

    // Observed in the order the engine relies on: errors and log come as
    // events, then tracks, video parameters, buffering and the rest.
    const std::pair<const char *, mpv_format> observed[] = {
        {"eof-reached", MPV_FORMAT_FLAG},
        {"current-tracks/sub", MPV_FORMAT_NODE},
        {"track-list", MPV_FORMAT_NODE},
        {"video-params", MPV_FORMAT_NODE},
        {"paused-for-cache", MPV_FORMAT_FLAG},
        {"core-idle", MPV_FORMAT_FLAG},
        {"pause", MPV_FORMAT_FLAG},
        {"time-pos", MPV_FORMAT_DOUBLE},
        {"duration", MPV_FORMAT_DOUBLE},
        {"demuxer-cache-time", MPV_FORMAT_DOUBLE},
        {"sub-text", MPV_FORMAT_STRING},
        {"secondary-sub-text", MPV_FORMAT_STRING},
        {"hwdec-current", MPV_FORMAT_STRING},
        {"current-tracks/audio", MPV_FORMAT_NODE},
    };
    quint64 id = 1;
    for (const auto &[name, format] : observed)
        mpv.observe_property(h, id++, name, format);

    // Without waiting; a refusal is ignored.
    setAsync("demuxer-max-back-bytes", QStringLiteral("2097152"));
    setAsync("demuxer-readahead-secs", QStringLiteral("20"));
}

void MpvEngine::onWakeup(void *ctx)
{
    // A libmpv thread: only post. dispose() unsets this callback before the
    // engine goes, and libmpv does not call it after that.
    auto *self = static_cast<MpvEngine *>(ctx);
    if (!self->_drainPosted.exchange(true))
        QMetaObject::invokeMethod(self, &MpvEngine::drain, Qt::QueuedConnection);
}

void MpvEngine::setAsync(const char *name, const QString &value)
{
    if (_disposed || !_core->handle)
        return;
    const QByteArray v = value.toUtf8();
    const char *data = v.constData();
    _core->api->set_property_async(_core->handle, 0, name, MPV_FORMAT_STRING, &data);
}

void MpvEngine::command(const QStringList &args)
{
    if (_disposed || !_core->handle)
        return;
    QList<QByteArray> utf8;
    for (const QString &a : args)
        utf8 << a.toUtf8();
    std::vector<const char *> argv;
    for (const QByteArray &a : utf8)
        argv.push_back(a.constData());
    argv.push_back(nullptr);
    _core->api->command_async(_core->handle, 0, argv.data());
}

QString MpvEngine::prop(const QString &name) const
{
    if (_disposed || !_core->handle)
        return {};
    char *v = _core->api->get_property_string(_core->handle, name.toUtf8().constData());
    if (!v)
        return {};
    const QString out = QString::fromUtf8(v);
    _core->api->free(v);
    return out;
}

bool MpvEngine::setProp(const QString &name, const QString &value)
{
    if (_disposed || !_core->handle)
        return false;
    return _core->api->set_property_string(_core->handle, name.toUtf8().constData(), value.toUtf8().constData()) >= 0;
}

QCoro::Task<> MpvEngine::open(QString address, bool live)
{
    if (_disposed)
        co_return;
    // The writes of an open do not wait for libmpv, the subtitle reset below
    // excepted: a write that waits holds the UI thread until libmpv's core is
    // free, which while a stream plays or closes can take tens of
    // milliseconds, all of them added to the zap. Writes that do not wait are
    // carried out in order, all before the load below.
    // Nothing of the previous stream's deinterlacing remains.
    if (std::exchange(_deinterlacing, false)) {
        setAsync("deinterlace", QStringLiteral("no"));
        setAsync("vf", QString());
    }
    startDeinterlaceWatch();
    ++_giveBackGeneration;
    const QString format = engine_rules::forcesMpegTs(address, live, _tsHint) ? QStringLiteral("mpegts") : QString();
    if (format != _lavfFormat) {
        _lavfFormat = format;
        setAsync("demuxer-lavf-format", format);
    }

    if (_output == Output::Creating) {
        co_await qz::until(_tasks.token(), OutputWait{this});
        if (_disposed)
            co_return;
    }

    _audioTrack = TrackInfo{QStringLiteral("auto")};
    _subTrack = TrackInfo{QStringLiteral("auto")};
    // libmpv chooses the tracks of the new stream itself; a track the engine
    // chose for the previous one does not carry over (audio track 2 of one
    // channel would leave a channel with one audio track silent). Each reset
    // is written as its track is chosen (audio without waiting, subtitles
    // with a wait), so a choice made just before the open comes before it
    // and one made just after comes after it.
    setAsync("aid", QStringLiteral("auto"));
    setProp(QStringLiteral("sid"), QStringLiteral("auto"));
    _fileLoaded = false;
    _subFallbackDone = false;
    clearTracks();
    setSubtitleLines({}, {});
    // The User-Agent header holds for this file only.
    command({QStringLiteral("loadfile"), address, QStringLiteral("replace"),
             QStringLiteral("http-header-fields=\"User-Agent: QZPlayer\"")});
    // Pause off as an ordinary property, not as an option of the file: a
    // file's options are applied when it starts, and would undo a pause
    // asked for while it still opens.
    setAsync("pause", QStringLiteral("no"));
    // What libmpv still says of the stream before counts for nothing: the
    // new one runs once libmpv has started it.
    _inFile = false;
    updateRunning();
    // Playing again: after the end of a stream libmpv may report no change
    // of "pause", and the new stream's start would go unnoticed.
    setPlaying(true);
}

void MpvEngine::play()
{
    setAsync("pause", QStringLiteral("no"));
}

void MpvEngine::pause()
{
    setAsync("pause", QStringLiteral("yes"));
}

void MpvEngine::playOrPause()
{
    command({QStringLiteral("cycle"), QStringLiteral("pause")});
}

void MpvEngine::seekBy(qint64 deltaMs)
{
    seekTo(_pos + deltaMs);
}

void MpvEngine::seekTo(qint64 ms)
{
    command({QStringLiteral("seek"), engine_rules::seekSeconds(ms), QStringLiteral("absolute")});
}

void MpvEngine::setAudio(const TrackInfo &track)
{
    _audioTrack = track;
    setAsync("aid", track.id);
    if (!_disposed)
        emit tracksStream();
}

void MpvEngine::setSub(const TrackInfo &track)
{
    _subTrack = track;
    setProp(QStringLiteral("sid"), track.id);
    // The observed codec has not caught up with the new track yet: ask.
    _subCodec = prop(QStringLiteral("current-tracks/sub/codec")).trimmed();
    subVis(_subCodec, true);
    if (!_disposed)
        emit tracksStream();
}

double MpvEngine::subtitleScale(double w, double h) const
{
    return engine_rules::subtitleScale(w, h);
}

QString MpvEngine::clockText(qint64 ms) const
{
    const qint64 s = std::max<qint64>(0, ms) / 1000;
    const QString mmss = QStringLiteral("%1:%2").arg((s / 60) % 60).arg(s % 60, 2, 10, QLatin1Char('0'));
    return s >= 3600 ? QStringLiteral("%1:%2").arg(s / 3600).arg(mmss.rightJustified(5, QLatin1Char('0'))) : mmss;
}

void MpvEngine::outputCreating()
{
    if (_disposed || _output == Output::Ready || _output == Output::Creating)
        return;
    _output = Output::Creating;
    setAsync("vo", QStringLiteral("libmpv"));
    setAsync("hwdec", _hwdec);
    // An output that never comes (a window that is never drawn) does not
    // hold opens back for ever.
    _outputTimer = Clock::get().schedule(kOutputWaitMs, this, [this] {
        _outputTimer = 0;
        if (_output == Output::Creating) {
            Diag::add(QStringLiteral("mpv video output not ready"));
            _output = Output::Failed;
            resumeOutputWaiters();
        }
    });
}

void MpvEngine::outputSettled(bool ok)
{
    if (_disposed)
        return;
    if (_outputTimer) {
        Clock::get().cancel(_outputTimer);
        _outputTimer = 0;
    }
    if (ok) {
        // A render context that replaces an earlier one (another view took
        // over) gets the video chain anew.
        const bool again = _output == Output::Ready;
        _output = Output::Ready;
        setAsync("vid", QStringLiteral("auto"));
        // The earlier context's video was taken down when it went: pick the
        // stream's video track explicitly to build it anew.
        if (again && !_videoTrackId.isEmpty())
            setAsync("vid", _videoTrackId);
    } else if (_output != Output::Ready) {
        _output = Output::Failed;
    }
    resumeOutputWaiters();
}

void MpvEngine::resumeOutputWaiters()
{
    auto waiters = std::exchange(_outputWaiters, {});
    for (auto h : waiters)
        h.resume();
}

QQuickItem *MpvEngine::view(bool live, QQuickItem *parent)
{
    QQmlEngine *qml = parent ? qmlEngine(parent) : nullptr;
    if (!qml)
        qml = Host::get().context().engine;
    if (!qml || _disposed)
        return nullptr;
    QQmlComponent component(qml, QUrl(QStringLiteral("qrc:/qt/qml/Qz/Playback/VideoView.qml")));
    QVariantMap props{{QStringLiteral("engine"), QVariant::fromValue(this)},
                      {QStringLiteral("controls"), !live},
                      {QStringLiteral("live"), live}};
    QObject *obj = component.createWithInitialProperties(props, parent ? qmlContext(parent) : nullptr);
    auto *item = qobject_cast<QQuickItem *>(obj);
    if (!item) {
        Diag::add(QStringLiteral("mpv view failed ") + component.errorString());
        delete obj;
        return nullptr;
    }
    if (parent)
        item->setParentItem(parent);
    item->setParent(parent);
    return item;
}

QQuickItem *MpvEngine::viewWith(FitMode::Value fit, const SubtitleStyle &style, QQuickItem *parent)
{
    QQuickItem *item = view(true, parent);
    if (item) {
        item->setProperty("fitMode", int(fit));
        item->setProperty("subtitleStyle", QVariant::fromValue(style));
    }
    return item;
}

void MpvEngine::dispose()
{
    if (_disposed)
        return;
    emit disposing();
    _disposed = true;
    if (_deint) {
        _deint->stop();
        delete _deint;
        _deint = nullptr;
    }
    if (_outputTimer) {
        Clock::get().cancel(_outputTimer);
        _outputTimer = 0;
    }
    if (mpv_handle *h = _core->handle) {
        // After this returns libmpv calls no more into the engine.
        _core->api->set_wakeup_callback(h, nullptr, nullptr);
        const char *stop[] = {"stop", nullptr};
        _core->api->command_async(h, 0, stop);
    }
    // The handle goes with the last owner: the engine, or a video output
    // that frees its render context first.
    _core.reset();
    _core = std::make_shared<MpvCore>();
    _output = Output::Failed;
    resumeOutputWaiters();
}
