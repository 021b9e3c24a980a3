// Catch-up and timeshift: archive programmes, the shift keys with their
// commit, resuming after a long pause, the ask box of the running programme,
// shifted failures and what the info bar shows while off the live edge.
#include "features/player/tv_state.h"

#include "core/diag.h"
#include "core/i18n.h"
#include "core/services.h"
#include "features/parental/pin.h"
#include "features/player/tv_columns.h"
#include "playback/engine.h"
#include "provider/xtream_client.h"

#include <QDateTime>
#include <QTimeZone>

namespace {

constexpr qint64 kMinuteMs = 60 * 1000;
constexpr qint64 kDayMs = 24 * 3600 * 1000LL;

// Rounds down for negative times as well, where C++ gives a negative remainder: 125000 becomes
// 120000, and -1 becomes -60000.
qint64 floorMinute(qint64 t)
{
    return t - ((t % kMinuteMs) + kMinuteMs) % kMinuteMs;
}

QString timeOfDay(qint64 ms, const char *format = "HH:mm")
{
    return QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QLatin1String(format));
}

bool isConfirmKey(int k)
{
    return k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Select;
}

bool isBackKey(int k)
{
    return k == Qt::Key_Escape || k == Qt::Key_Backspace || k == Qt::Key_Back;
}

} // namespace

// Values from 32 up are taken as hours and divided down to whole days: 7 stays 7, 72 becomes 3.
int TvState::archiveWindowDays(const LiveChannel &ch)
{
    return ch.archiveDays < 32 ? ch.archiveDays : ch.archiveDays / 24;
}

// The programme must be marked as archived and must have started inside the channel's window.
// Guide times are in seconds, now() in milliseconds.
bool TvState::_canArc(const LiveChannel &ch, const EpgItem &item) const
{
    return isCatchup(ch) && item.hasArchive && item.start * 1000 > now() - archiveWindowDays(ch) * kDayMs;
}

// Adds the server's offset and formats the result as if it were UTC, which gives the server's wall
// clock without knowing its time zone. With an offset of 7200, 12:00 UTC is written as 14-00.
QString TvState::fmtSrvOf(qint64 t, qint64 offsetSecs, const QString &kind)
{
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(t + offsetSecs * 1000, QTimeZone::utc());
    return wall.toString(kind == QLatin1String("h") ? QStringLiteral("yyyyMMdd-HH") : QStringLiteral("yyyy-MM-dd:HH-mm"));
}

QString TvState::_fmtSrv(qint64 t, const QString &kind) const
{
    return fmtSrvOf(t, _serverOffset, kind);
}

// The address is the base, the length in minutes, the start in server time and the stream id, in
// that order.
QString TvState::tsUrlOf(const QString &base, qint64 id, qint64 start, qint64 minutes, qint64 offsetSecs)
{
    return base + QLatin1Char('/') + QString::number(minutes) + QLatin1Char('/')
           + fmtSrvOf(start, offsetSecs, QStringLiteral("m")) + QLatin1Char('/') + QString::number(id)
           + QStringLiteral(".ts");
}

QString TvState::_tsUrl(const LiveChannel &ch, qint64 start, qint64 minutes) const
{
    return tsUrlOf(_client ? _client->timeshiftBase() : QString(), ch.streamId, start, minutes, _serverOffset);
}

// The wall-clock time, in milliseconds, of the picture on screen. _shiftStart at 0 means live;
// otherwise it is the time at which the open stream begins, and the position is added to it.
qint64 TvState::_watchWall() const
{
    if (_shiftStart == 0)
        return now();
    // A stream just opened plays from where it will be seeked to.
    return _shiftStart + (_e && _posFresh ? _e->pos() : _pendingSeek);
}

// The common way into archive and timeshift streams. Callers set _shiftStart and _pendingSeek
// first, because the redraw here already reads them through _watchWall().
void TvState::_openUrl(const QString &address)
{
    _archiveUrl = address;
    // Until the new stream reports a position, the engine may still hold the old one, which must
    // not be added to the new _shiftStart.
    _posFresh = false;
    _failCount = 0;
    _retryTimer.stop();
    _loading = true;
    _failed = false;
    redraw();
    if (_e)
        _e->open(address, true);
}

// Opens the stream that covers t, up to the programme's end or, without a programme, up to now.
void TvState::_openFrom(qint64 t)
{
    if (!hasChannel())
        return;
    const qint64 end = _archiveItem ? _archiveItem->stop * 1000 : now();
    const qint64 start = floorMinute(t);
    // The extra 2 covers the part of a minute that the division drops, and one more. From 10:00:30
    // to 10:30:40 the start is 10:00, the division gives 30 and 32 minutes are asked for.
    const qint64 minutes = std::clamp<qint64>((end - start) / kMinuteMs + 2, 1, 100000);
    // A timeshift stream starts at the minute: the seconds are seeked once it
    // plays. An archive programme plays from its first minute.
    _pendingSeek = _archiveItem ? 0 : std::min(t - start, maxSeekMs);
    // Holds the rounded minute, not t. For 10:00:30 it is 10:00:00 with 30000 ms left to seek, and
    // _watchWall() adds the two up to t again.
    _shiftStart = start;
    _openUrl(_tsUrl(channel(), start, minutes));
}

// Plays a past programme from its first minute. _archiveItem stays set until _start() clears it,
// and while it is set the shift keys stay inside the programme.
void TvState::_playArchive(const EpgItem &item)
{
    if (!hasChannel())
        return;
    _archiveItem = item;
    _pendingSeek = _shiftTarget = _pauseMark = 0;
    _shiftStart = floorMinute(item.start * 1000);
    // A programme from 20:00 to 21:00 is asked for with 62 minutes.
    const qint64 minutes = std::clamp<qint64>((item.stop * 1000 - item.start * 1000) / kMinuteMs + 2, 1, 100000);
    Diag::add(QStringLiteral("win archive %1 %2").arg(channelId()).arg(item.title));
    _openUrl(_tsUrl(channel(), _shiftStart, minutes));
    _showInfo();
}

// Goes to wall time t, or to live when t is less than near milliseconds ago. An archive programme
// is exempt and stays in its archive. t is a copy, so the caller may pass _pauseMark although it
// is cleared below.
void TvState::_playFrom(qint64 t, qint64 near)
{
    if (!_archiveItem && now() - t < near) {
        // At the live edge: live it is.
        if (_shiftStart == 0 && _e && _e->playing())
            return;
        _start(_i);
        return;
    }
    _pauseMark = 0;
    Diag::add(QStringLiteral("win shift to ") + timeOfDay(t, "yyyy-MM-dd HH:mm:ss.zzz"));
    _openFrom(t);
    _showInfo();
}

// Moves a target without touching the stream. commitShift() opens it once no accepted press has
// come for shiftCommitMs, so a run of presses costs one opening.
void TvState::_shiftKey(int direction, bool repeat)
{
    if (!hasChannel())
        return;
    _repeatCount = repeat ? _repeatCount + 1 : 0;
    // A held key acts on every fourth repeat.
    if (_repeatCount > 0 && _repeatCount % 4 != 0)
        return;
    qint64 lower, upper;
    if (_archiveItem) {
        lower = _archiveItem->start * 1000;
        upper = _archiveItem->stop * 1000 - kMinuteMs;
    } else {
        // The far edge of the archive moves on with the clock, so two minutes are kept from it.
        // With archiveDays at 0 this puts lower above upper, and the key does nothing.
        lower = now() - archiveWindowDays(channel()) * kDayMs + 2 * kMinuteMs;
        upper = now();
    }
    // A programme shorter than a minute leaves nothing to shift in.
    if (lower > upper)
        return;
    // Presses add up from the pending target, not from the picture: three back from 20:00 aim at
    // 19:57.
    const qint64 base = _shiftTarget != 0 ? _shiftTarget : _watchWall();
    // A key held for fastRepeats repeats or longer moves five minutes at a time instead of one.
    const qint64 step = (_repeatCount < fastRepeats ? 1 : 5) * kMinuteMs;
    // std::clamp requires lower not to exceed upper, which is why the check above has to come
    // first.
    _shiftTarget = std::clamp(base + direction * step, lower, upper);
    _shiftArchive = _archiveItem;
    _thumbShow(channel(), _shiftTarget);
    _showInfo(true);
    _shiftTimer.start(shiftCommitMs);
}

// Runs when _shiftTimer ends. The target is taken out before anything plays, so the info bar stops
// treating it as pending.
void TvState::commitShift()
{
    if (!shown())
        return;
    const qint64 t = std::exchange(_shiftTarget, 0);
    _thumb.reset();
    if (t == 0)
        return;
    // A target this near to now means live. If live is already on, only the bar is shown, and the
    // running stream is not opened again.
    if (!_shiftArchive && now() - t < liveNearMs) {
        if (_shiftStart == 0)
            _showInfo();
        else
            _start(_i);
        return;
    }
    _playFrom(t);
}

// Returns false when there is no pause mark or the pause was short; nothing has been changed then,
// and the caller has to resume by itself. True means playback from the pause mark has been dealt
// with.
bool TvState::_resumeFromPause()
{
    if (_pauseMark <= 0 || now() - _pauseMark <= pauseShiftMs)
        return false;
    _playFrom(_pauseMark, resumeNearMs);
    _showInfo();
    return true;
}

// Handles the end and the failures of a shifted stream. A timeshift that has played out is
// continued with a new stream from the time reached; an archive programme gives way to live.
void TvState::_failShifted(const QString &message)
{
    if (message == QLatin1String("completed")) {
        if (_archiveItem)
            _start(_i); // the programme has played to its end
        else
            _playFrom(_watchWall());
        return;
    }
    ++_failCount;
    Diag::add(QStringLiteral("win fail %1: %2").arg(_failCount).arg(message));
    if (!shown())
        return;
    // The first failure waits for _retryTimer. The second, or one without an address to repeat,
    // goes back to live and says so.
    if (_failCount >= 2 || _archiveUrl.isEmpty()) {
        _start(_i);
        _msg(_services.texts().t(QStringLiteral("no_archive")));
        return;
    }
    _retryTimer.stop();
    _retryTimer.start(retryMs);
}

// Acts on the chosen guide entry: a running programme plays live or brings up the ask box, a past
// one plays from the archive, and a future one does nothing.
void TvState::_epgGo(const EpgItem &item)
{
    if (!_epgChannel)
        return;
    // A copy, so the channel holds whatever the calls below do to _epgChannel.
    const LiveChannel ch = *_epgChannel;
    const qint64 t = now();
    if (item.start * 1000 <= t && t < item.stop * 1000) {
        if (isCatchup(ch) && t - item.start * 1000 > liveNearMs) {
            _askItem = item;
            _askSel = 0;
            _askOn = true;
            redraw();
        } else {
            _playFromFan();
        }
    } else if (t >= item.stop * 1000) {
        if (_canArc(ch, item)) {
            // _playArchive() builds its address from channel(), so the choice of channel has to
            // come first.
            selectForPlayback(ch);
            _closeFan();
            _playArchive(item);
        } else {
            _msg(_services.texts().t(QStringLiteral("no_archive")));
        }
    }
}

// Makes ch the current channel without opening its live stream, and resets what _start() would
// otherwise have reset. The browsed list is searched first, then all channels the PIN leaves
// visible.
void TvState::selectForPlayback(const LiveChannel &ch)
{
    // Has to be worked out before _list and _i change, since channelId() depends on them.
    const bool other = !hasChannel() || channelId() != ch.streamId;
    _group = _pGroup;
    _list = _pList;
    int at = -1;
    for (int k = 0; k < _list.size() && at < 0; ++k) {
        if (_list.at(k).streamId == ch.streamId)
            at = k;
    }
    if (at < 0) {
        _group = QStringLiteral("*");
        _list = _pin.visibleAll(_all);
        for (int k = 0; k < _list.size() && at < 0; ++k) {
            if (_list.at(k).streamId == ch.streamId)
                at = k;
        }
    }
    // An empty list is handled apart, because its upper bound of -1 would lie below the lower one,
    // which std::clamp does not allow.
    _i = _list.isEmpty() ? -1 : std::clamp(at, 0, int(_list.size()) - 1);
    if (other && hasChannel()) {
        // The archive stream replaces the live one; what belonged to the
        // channel before goes.
        _shiftTimer.stop();
        _shiftTarget = _pauseMark = 0;
        _videoW = _videoH = 0;
        _tracksApplied = false;
        _radio(channel());
        startGuide(channelId());
        _channelColumn->refreshDrawn();
        refreshMpris();
    }
}

// Returns true for every key, so none gets past the box while it is open.
bool TvState::_askKey(int key, bool repeat)
{
    if (key == Qt::Key_Left || key == Qt::Key_Right) {
        // There are two buttons, 0 and 1, so left and right both simply switch.
        _askSel = 1 - _askSel;
        redraw();
    } else if (isConfirmKey(key) && !repeat) {
        // Repeats are ignored, or holding the key that opened the box would also answer it.
        _askGo(_askSel);
    } else if (isBackKey(key) && !repeat) {
        _askOn = false;
        redraw();
    }
    return true;
}

// Both buttons play the channel; button 1 then goes back to the programme's start. The check of
// _askOn makes a second answer do nothing.
void TvState::_askGo(int button)
{
    if (!_askOn)
        return;
    const std::optional<EpgItem> item = std::exchange(_askItem, std::nullopt);
    _askOn = false;
    redraw();
    _playFromFan();
    if (button == 1 && item)
        _playFrom(item->start * 1000);
}

// Shows at least one minute, even for a time only seconds ago. From 60 minutes on it splits into
// hours and minutes: 135 gives 2 and 15.
QString TvState::_behind(qint64 t) const
{
    const qint64 m = std::max<qint64>((now() - t) / kMinuteMs, 1);
    const I18n &tr = _services.texts();
    if (m < 60)
        return QStringLiteral("\u2212%1 %2").arg(m).arg(tr.t(QStringLiteral("u_min")));
    return QStringLiteral("\u2212%1 %2 %3 %4")
        .arg(m / 60)
        .arg(tr.t(QStringLiteral("u_h")))
        .arg(m % 60)
        .arg(tr.t(QStringLiteral("u_min")));
}

// --- The info bar off the live edge ------------------------------------------

struct TvState::BarRows {
    QString lead;
    QString title;
    bool bold = true;
    // Below zero means there is no progress to show.
    double progress = -1;
    QString row3;
};

// Works out the bar's texts for the archive, for a shifted stream, for a pending target and for a
// pause. The getters below build it anew on each call, so it follows the clock with every redraw.
TvState::BarRows TvState::barRows() const
{
    const I18n &tr = _services.texts();
    const qint64 nowMs = now();
    const bool playing = _e && _e->playing();
    const std::optional<EpgItem> &archive = _archiveItem;
    const qint64 shiftStart = _shiftStart, target = _shiftTarget, pauseMark = _pauseMark;
    const QList<EpgItem> guide = hasChannel() ? _epgCache.value(channelId()).items : QList<EpgItem>();
    BarRows r;
    const qint64 watch = _watchWall();
    // A pending target comes before the picture, so the bar shows where the keys are heading
    // before anything is opened.
    qint64 c = target != 0 ? target : watch;
    const auto fraction = [](qint64 c, qint64 start, qint64 end) {
        // At 20:15 in a programme from 20:00 to 21:00 this gives 0.25. The floor of 1 avoids a
        // division by zero when start and end are equal.
        return std::clamp(double(c - start) / double(std::max<qint64>(end - start, 1)), 0.0, 1.0);
    };
    if (archive) {
        const qint64 start = archive->start * 1000, end = archive->stop * 1000;
        r.lead = QStringLiteral("\u27F2 ") + tr.t(QStringLiteral("archive")) + QStringLiteral("  ")
                 + timeOfDay(start, "dd.MM") + QLatin1Char(' ') + timeOfDay(start) + QStringLiteral("\u2013")
                 + timeOfDay(end) + QStringLiteral("   ");
        r.title = archive->title;
        r.progress = fraction(c, start, end);
        if (target != 0)
            r.row3 = QStringLiteral("\u27F2 ") + timeOfDay(target);
        return r;
    }
    // While live is paused, _watchWall() runs on with the clock, so the moment of the pause stands
    // in for it.
    if (pauseMark != 0 && shiftStart == 0 && target == 0)
        c = pauseMark;
    std::optional<EpgItem> prog;
    for (const EpgItem &e : guide) {
        // The end is exclusive: at the moment of change the next programme is found.
        if (e.start * 1000 <= c && c < e.stop * 1000) {
            prog = e;
            break;
        }
    }
    // A target 45 seconds back still reads as live, one 60 seconds back as a minute behind. Live
    // that is paused does not count as live here.
    const bool live = (target == 0 && shiftStart == 0 && playing) || (target != 0 && nowMs - target < 60000);
    r.lead = live ? tr.t(QStringLiteral("live_now")) + QStringLiteral("   ")
                  : QStringLiteral("\u27F2 ") + _behind(c) + QStringLiteral("  \u00B7  ") + timeOfDay(c)
                        + QStringLiteral("   ");
    r.title = prog ? prog->title : QString();
    if (prog) {
        r.progress = fraction(c, prog->start * 1000, prog->stop * 1000);
        r.row3 = timeOfDay(prog->start * 1000) + QStringLiteral("\u2013") + timeOfDay(prog->stop * 1000);
        if (!playing)
            r.row3 += QStringLiteral("   \u275A\u275A");
    }
    return r;
}

// Off the live edge: shifted, a shift target pending or paused on a
// catch-up channel.
static bool offLive(bool shifted, qint64 target, qint64 pauseMark)
{
    return shifted || target != 0 || pauseMark > 0;
}

QString TvState::barLead() const
{
    if (!hasChannel())
        return {};
    if (!offLive(shifted(), _shiftTarget, _pauseMark))
        return hasNow() ? nowTimes() + QStringLiteral("   ") : QString();
    return barRows().lead;
}

QString TvState::barTitle() const
{
    if (!hasChannel())
        return {};
    if (!offLive(shifted(), _shiftTarget, _pauseMark))
        return nowTitle();
    return barRows().title;
}

// Only a channel at the live edge without a current programme gets a title that is not bold.
bool TvState::barTitleBold() const
{
    return offLive(shifted(), _shiftTarget, _pauseMark) || hasNow();
}

double TvState::barProgress() const
{
    if (!hasChannel())
        return -1;
    if (!offLive(shifted(), _shiftTarget, _pauseMark))
        return hasNow() ? nowProgress() : -1;
    return barRows().progress;
}

QString TvState::barRow3() const
{
    if (!hasChannel())
        return {};
    if (!offLive(shifted(), _shiftTarget, _pauseMark))
        return nextText();
    return barRows().row3;
}

QString TvState::recText() const
{
    if (!shifted() || _fanOn)
        return {};
    // Cannot go below zero if the position runs ahead of the clock. 65 minutes are shown as 1:05.
    const qint64 behind = std::max<qint64>(now() - _watchWall(), 0) / kMinuteMs;
    return QStringLiteral("\u25CF ") + _services.texts().t(QStringLiteral("rec_wm")) + QStringLiteral("  \u00B7  \u2212")
           + QString::number(behind / 60) + QLatin1Char(':') + QStringLiteral("%1").arg(behind % 60, 2, 10, QLatin1Char('0'));
}

QString TvState::thumbTime() const
{
    return _thumb ? timeOfDay(_thumb->time, "HH:mm:ss") : QString();
}
