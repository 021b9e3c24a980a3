// What libmpv reports, turned into the engine's state and signals; the
// subtitle split and the deinterlace watch.

#include "playback/engine.h"

#include "core/clock.h"
#include "core/diag.h"
#include "core/memory.h"
#include "playback/engine_rules.h"
#include "playback/engine_video.h"

#include <QDir>
#include <QFile>


#include <cmath>
#include <cstdio>

namespace {

enum Observed : quint64 {
    EofReached = 1,
    CurrentSub,
    TrackList,
    VideoParams,
    PausedForCache,
    CoreIdle,
    Pause,
    TimePos,
    Duration,
    CacheTime,
    SubText,
    SecondarySubText,
    HwdecCurrent,
    CurrentAudio,
};

// The answer to the one property the engine asks for without observing it.
constexpr quint64 kTrackListReply = 1000;

constexpr int kDeinterlaceTicks = 16;
constexpr qint64 kDeinterlaceEveryMs = 2000;
// How long a stream plays before the memory it left free goes back.
constexpr qint64 kGiveBackAfterMs = 3000;

bool flagOf(const mpv_event_property &p, bool fallback = false)
{
    return p.format == MPV_FORMAT_FLAG && p.data ? *static_cast<int *>(p.data) != 0 : fallback;
}

std::optional<double> doubleOf(const mpv_event_property &p)
{
    if (p.format == MPV_FORMAT_DOUBLE && p.data)
        return *static_cast<double *>(p.data);
    return std::nullopt;
}

QString stringOf(const mpv_event_property &p)
{
    if (p.format == MPV_FORMAT_STRING && p.data)
        return QString::fromUtf8(*static_cast<char **>(p.data));
    return {};
}

const mpv_node *member(const mpv_node &map, const char *key)
{
    if (map.format != MPV_FORMAT_NODE_MAP || !map.u.list)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i) {
        if (qstrcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    }
    return nullptr;
}

QString textOf(const mpv_node *n)
{
    if (!n)
        return {};
    switch (n->format) {
    case MPV_FORMAT_STRING:
        return QString::fromUtf8(n->u.string);
    case MPV_FORMAT_INT64:
        return QString::number(n->u.int64);
    case MPV_FORMAT_DOUBLE:
        return QString::number(n->u.double_);
    case MPV_FORMAT_FLAG:
        return n->u.flag ? QStringLiteral("yes") : QStringLiteral("no");
    default:
        return {};
    }
}

qint64 intOf(const mpv_node *n)
{
    if (!n)
        return 0;
    if (n->format == MPV_FORMAT_INT64)
        return n->u.int64;
    if (n->format == MPV_FORMAT_DOUBLE)
        return qint64(n->u.double_);
    return 0;
}

bool yes(const mpv_node *n)
{
    return n && n->format == MPV_FORMAT_FLAG && n->u.flag;
}

// The subtitle tracks of a libmpv track list.
QList<engine_rules::SubCandidate> subCandidates(const mpv_node &list)
{
    QList<engine_rules::SubCandidate> out;
    if (list.format != MPV_FORMAT_NODE_ARRAY || !list.u.list)
        return out;
    for (int i = 0; i < list.u.list->num; ++i) {
        const mpv_node &t = list.u.list->values[i];
        if (textOf(member(t, "type")) != QLatin1String("sub"))
            continue;
        out << engine_rules::SubCandidate{textOf(member(t, "id")), yes(member(t, "selected")),
                                          yes(member(t, "forced")), yes(member(t, "default"))};
    }
    return out;
}

QString orNull(const QString &s)
{
    return s.isNull() ? QStringLiteral("null") : s;
}

} // namespace

namespace qzdebug {

bool enabled()
{
    return qEnvironmentVariableIsSet("QZ_DEBUG");
}

void line(const QString &text)
{
    const QByteArray utf8 = text.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, size_t(utf8.size()), stdout);
    std::fflush(stdout);
    QFile f(QDir::tempPath() + QStringLiteral("/qz-debug.log"));
    if (f.open(QIODevice::WriteOnly | QIODevice::Append))
        f.write(utf8);
}

} // namespace qzdebug

void MpvEngine::drain()
{
    _drainPosted = false;
    // Listeners may dispose the engine from a signal: keep the handle alive
    // for this loop and stop at once when that happens.
    const std::shared_ptr<MpvCore> core = _core;
    while (!_disposed && core->handle) {
        mpv_event *ev = core->api->wait_event(core->handle, 0);
        if (!ev || ev->event_id == MPV_EVENT_NONE)
            break;
        handleEvent(*ev);
    }
}

void MpvEngine::handleEvent(const mpv_event &ev)
{
    switch (ev.event_id) {
    case MPV_EVENT_LOG_MESSAGE: {
        const auto *m = static_cast<const mpv_event_log_message *>(ev.data);
        handleLog(QString::fromUtf8(m->prefix), QString::fromUtf8(m->level), QString::fromUtf8(m->text));
        break;
    }
    case MPV_EVENT_PROPERTY_CHANGE:
        handleProperty(ev.reply_userdata, *static_cast<const mpv_event_property *>(ev.data));
        break;
    case MPV_EVENT_START_FILE:
        _inFile = true;
        setBuffering(true);
        break;
    case MPV_EVENT_END_FILE:
        // A stream that ended or never opened has not started playing.
        _inFile = false;
        setBuffering(false);
        updateRunning();
        break;
    case MPV_EVENT_FILE_LOADED: {
        // libmpv has chosen its tracks; if it found no subtitle, choose as
        // "subs-fallback" would. The list is read once per open, as it
        // stands now, without waiting: the answer comes as an event.
        _fileLoaded = true;
        if (_core->handle)
            _core->api->get_property_async(_core->handle, kTrackListReply, "track-list", MPV_FORMAT_NODE);
        break;
    }
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        const auto *p = static_cast<const mpv_event_property *>(ev.data);
        if (ev.reply_userdata == kTrackListReply && ev.error >= 0 && p && p->format == MPV_FORMAT_NODE && p->data)
            subFallback(subCandidates(*static_cast<const mpv_node *>(p->data)));
        break;
    }
    default:
        break;
    }
}

void MpvEngine::handleLog(const QString &prefix, const QString &level, const QString &text)
{
    // The text may name the stream address, and with it the account's
    // password; players show it, so it leaves the engine masked.
    if (engine_rules::isErrorMessage(prefix, level, text) && engine_rules::isFatalText(text))
        emit fatal(Diag::mask(text.trimmed()));
    if (_disposed || engine_rules::isDroppedLogText(text))
        return;
    Diag::add(engine_rules::logLine(prefix, level, text));
}

void MpvEngine::handleProperty(quint64 id, const mpv_event_property &p)
{
    switch (id) {
    case EofReached: {
        const bool eof = flagOf(p);
        if (eof == _completed)
            return;
        _completed = eof;
        emit completedChanged();
        if (eof) {
            setPlaying(false);
            setBuffering(false);
            clearTracks();
            _audioTrack = TrackInfo{QStringLiteral("auto")};
            _subTrack = TrackInfo{QStringLiteral("auto")};
            emit fatal(QStringLiteral("completed"));
        }
        return;
    }
    case CurrentSub:
        _subCodec = p.format == MPV_FORMAT_NODE && p.data
                        ? textOf(member(*static_cast<const mpv_node *>(p.data), "codec")).trimmed()
                        : QString();
        subVis(_subCodec);
        return;
    case CurrentAudio:
        // Any change of the current tracks, also to another track of the same codec.
        subVis(_subCodec);
        logAudio(p);
        return;
    case TrackList:
        handleTrackList(p);
        return;
    case VideoParams:
        handleVideoParams(p);
        return;
    // Waiting and running only mean something while a stream is open.
    // libmpv's first word on these comes some time after they are observed,
    // possibly after a stream has begun to open or has already failed: it
    // must pass neither for the stream's start nor for a wait after its end.
    // paused-for-cache is unavailable until playback has begun, which says
    // nothing of a stall.
    case PausedForCache:
        if (p.format == MPV_FORMAT_FLAG && _inFile)
            setBuffering(flagOf(p));
        return;
    case CoreIdle:
        if (p.format == MPV_FORMAT_FLAG && _inFile)
            setBuffering(flagOf(p));
        return;
    case Pause:
        if (p.format == MPV_FORMAT_FLAG)
            setPlaying(!flagOf(p));
        return;
    case TimePos:
        if (auto v = doubleOf(p)) {
            // Rounded: a seek to 5 s reads back as 4.9999… s, which is no
            // millisecond before it.
            _pos = std::llround(*v * 1000.0);
            emit position(_pos);
            emit posChanged();
        }
        return;
    case Duration: {
        const qint64 d = qint64(doubleOf(p).value_or(0) * 1000.0);
        if (d != _duration) {
            _duration = d;
            emit durationChanged();
        }
        return;
    }
    case CacheTime: {
        const qint64 b = qint64(doubleOf(p).value_or(0) * 1000.0);
        if (b != _buffer) {
            _buffer = b;
            emit bufferChanged();
        }
        return;
    }
    case SubText:
        setSubtitleLines(stringOf(p), _sub2);
        return;
    case SecondarySubText:
        setSubtitleLines(_sub1, stringOf(p));
        return;
    case HwdecCurrent:
        _hwdecCurrent = stringOf(p);
        return;
    default:
        return;
    }
}

void MpvEngine::setPlaying(bool on)
{
    if (on == _playing)
        return;
    _playing = on;
    emit playingStream(on);
    updateRunning();
}

void MpvEngine::setBuffering(bool on)
{
    if (on == _buffering)
        return;
    _buffering = on;
    emit bufferingChanged();
    updateRunning();
}

void MpvEngine::updateRunning()
{
    // libmpv reports "pause" and "core-idle" each on its own, in no fixed
    // order between the two, and the paused start's "pause" may come after
    // the open that lifted it: when they settle together the end of the wait
    // can come before the end of the pause. Playback starts, or resumes after
    // a stall, when the last of the three conditions comes true.
    const bool running = _inFile && _playing && !_buffering && !_disposed;
    if (running == _running)
        return;
    _running = running;
    if (running) {
        giveBackLater();
        emit ready();
    }
}

void MpvEngine::giveBackLater()
{
    // What the previous stream's decoders freed stays in the heap while the
    // next stream opens: its decoders take the same memory again instead of
    // having fresh pages faulted in and zeroed, which made a zap twice as
    // long. Once a stream has played a while, what it did not take goes back.
    const int generation = ++_giveBackGeneration;
    Clock::get().schedule(kGiveBackAfterMs, this, [this, generation] {
        if (generation == _giveBackGeneration && !_disposed)
            mpv_reaper::run([] { qz::trimFreedMemory(); });
    });
}

void MpvEngine::setSubtitleLines(const QString &primary, const QString &secondary)
{
    _sub1 = primary;
    _sub2 = secondary;
    const QString text = engine_rules::subtitleText(primary, secondary);
    if (text != _subtitleText) {
        _subtitleText = text;
        emit subtitleTextChanged();
    }
}

void MpvEngine::clearTracks()
{
    if (_audioTracks.isEmpty() && _subTracks.isEmpty())
        return;
    _audioTracks.clear();
    _subTracks.clear();
    emit tracksStream();
}

void MpvEngine::handleTrackList(const mpv_event_property &p)
{
    QList<TrackInfo> audio, subs;
    QString video;
    if (p.format == MPV_FORMAT_NODE && p.data) {
        const auto &list = *static_cast<const mpv_node *>(p.data);
        // Subtitle tracks that come after the stream opened (none were there then).
        if (_fileLoaded && !_subFallbackDone)
            subFallback(subCandidates(list));
        if (list.format == MPV_FORMAT_NODE_ARRAY && list.u.list) {
            for (int i = 0; i < list.u.list->num; ++i) {
                const mpv_node &t = list.u.list->values[i];
                const QString type = textOf(member(t, "type"));
                TrackInfo info{textOf(member(t, "id")), textOf(member(t, "title")), textOf(member(t, "lang")),
                               textOf(member(t, "codec"))};
                if (info.id == QLatin1String("auto") || info.id == QLatin1String("no"))
                    continue;
                if (type == QLatin1String("video") && video.isEmpty())
                    video = info.id;
                if (type == QLatin1String("audio"))
                    audio << info;
                else if (type == QLatin1String("sub"))
                    subs << info;
            }
        }
    }
    _videoTrackId = video;
    if (audio == _audioTracks && subs == _subTracks)
        return;
    _audioTracks = audio;
    _subTracks = subs;
    emit tracksStream();
}

void MpvEngine::logAudio(const mpv_event_property &p)
{
    // The track libmpv plays, once per change: a choice from the menu or a
    // remembered one shows here as taken, not only as asked for.
    const mpv_node *n = p.format == MPV_FORMAT_NODE ? static_cast<const mpv_node *>(p.data) : nullptr;
    if (!n || n->format != MPV_FORMAT_NODE_MAP) {
        _audioLogged.clear();
        return;
    }
    const QString line = QStringLiteral("mpv audio ") + orNull(textOf(member(*n, "id"))) + QLatin1Char(' ')
                         + orNull(textOf(member(*n, "lang"))) + QLatin1Char(' ') + orNull(textOf(member(*n, "codec")));
    if (line == _audioLogged)
        return;
    _audioLogged = line;
    Diag::add(line);
}

void MpvEngine::handleVideoParams(const mpv_event_property &p)
{
    const mpv_node *n = p.format == MPV_FORMAT_NODE ? static_cast<const mpv_node *>(p.data) : nullptr;
    if (!n || n->format != MPV_FORMAT_NODE_MAP) {
        // No video (stopped, or a stream without one): the size is 0 × 0.
        static const mpv_node none{{}, MPV_FORMAT_NONE};
        n = &none;
    }
    const mpv_node *w = member(*n, "w");
    const mpv_node *h = member(*n, "h");
    if (n->format == MPV_FORMAT_NODE_MAP)
        Diag::add(QStringLiteral("mpv video ") + orNull(textOf(member(*n, "pixelformat"))) + QLatin1Char(' ')
              + orNull(textOf(member(*n, "hw-pixelformat"))) + QLatin1Char(' ') + orNull(textOf(w)) + QLatin1Char('x')
              + orNull(textOf(h)));

    const QSize surface = engine_rules::surfaceSize(int(intOf(member(*n, "dw"))), int(intOf(member(*n, "dh"))),
                                                    int(intOf(member(*n, "rotate"))));
    if (surface != _surface) {
        _surface = surface;
        emit surfaceChanged();
    }
    const QSize size(int(intOf(w)), int(intOf(h)));
    if (size.width() != _videoSize.width()) {
        _videoSize = size;
        emit videoSizeChanged();
        emit this->size(size.width(), size.height());
    } else if (size != _videoSize) {
        _videoSize = size;
        emit videoSizeChanged();
    }
}

void MpvEngine::subFallback(const QList<engine_rules::SubCandidate> &subs)
{
    if (_disposed || _subFallbackDone || subs.isEmpty())
        return;
    _subFallbackDone = true;
    // A track the caller chose (or "no") stands.
    if (_subTrack.id != QLatin1String("auto"))
        return;
    const QString id = engine_rules::fallbackSub(subs);
    if (id.isEmpty())
        return;
    Diag::add(QStringLiteral("mpv subs fallback sid=") + id);
    // Written at once, in order with the caller's own choices (setSub): an
    // asynchronous write could land after a choice the caller makes next.
    setProp(QStringLiteral("sid"), id);
}

void MpvEngine::subVis(const QString &codec, bool wait)
{
    if (_disposed)
        return;
    const bool bitmap = engine_rules::isBitmapSubCodec(codec);
    const QString value = bitmap ? QStringLiteral("yes") : QStringLiteral("no");
    if (wait) {
        setProp(QStringLiteral("sub-visibility"), value);
    } else if (bitmap != _subVisible) {
        // Track changes come while libmpv opens a stream. A write that waits
        // would hold the UI thread until libmpv's first picture is out, and
        // that picture waits for the UI thread to have it drawn: the zap
        // would stall until libmpv gives up waiting (some 200 ms). So only a
        // change is written, without waiting.
        setAsync("sub-visibility", value);
    }
    _subVisible = bitmap;
    Diag::add(QStringLiteral("mpv subs codec=") + codec + QStringLiteral(" bitmap=")
              + (bitmap ? QStringLiteral("true") : QStringLiteral("false")));
}

void MpvEngine::startDeinterlaceWatch()
{
    delete _deint;
    _deint = new QzTimer(this);
    _deintTicks = 0;
    connect(_deint, &QzTimer::timeout, this, &MpvEngine::deinterlaceTick);
    _deint->start(kDeinterlaceEveryMs);
}

void MpvEngine::deinterlaceTick()
{
    if (_disposed || !_deint)
        return;
    if (++_deintTicks >= kDeinterlaceTicks)
        _deint->stop();
    if (prop(QStringLiteral("video-frame-info/interlaced")) != QLatin1String("yes"))
        return;
    _deint->stop();
    _deinterlacing = true;
    const QString &hw = _hwdecCurrent;
    if (!hw.isEmpty() && hw != QLatin1String("no"))
        setProp(QStringLiteral("deinterlace"), QStringLiteral("yes"));
    else
        setProp(QStringLiteral("vf"), QStringLiteral("lavfi=[bwdif=mode=send_field:deint=interlaced]"));
    Diag::add(QStringLiteral("mpv deinterlace on"));
    if (qzdebug::enabled()) {
        qzdebug::line(QStringLiteral("QZ deinterlace on"));
        qzdebug::line(QStringLiteral("QZ vf ") + prop(QStringLiteral("vf")) + QStringLiteral(" hwdec ") + hw);
    }
}
