// The guide cache, the programme running now, the info bar's texts and the
// short-lived overlays (the info bar's timer, toasts).
#include "features/player/tv_state.h"

#include "core/diag.h"
#include "core/i18n.h"
#include "core/services.h"
#include "features/player/tv_columns.h"
#include "provider/xtream_client.h"

#include <QDateTime>

namespace {

constexpr qint64 kDayMs = 24LL * 3600 * 1000;

QString timeOfDay(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs).toLocalTime().toString(QStringLiteral("HH:mm"));
}

} // namespace

// Showing the bar again starts its time afresh. keep only picks the other period; the timer runs
// either way.
void TvState::_showInfo(bool keep)
{
    _infoTimer.stop();
    _infoOn = true;
    redraw();
    _infoTimer.start(keep ? infoKeepMs : infoMs);
}

// There is no queue: a new text replaces the one on screen and gets the full time.
void TvState::_msg(const QString &text)
{
    _toastTimer.stop();
    _toast = text;
    redraw();
    _toastTimer.start(toastMs);
}

// Answers from the cache while the entry is fresh, else fetches. A failed fetch does not throw but
// gives the older guide or an empty list, so callers cannot tell a failure from a channel without
// programmes. A refresh of 5 minutes makes 300000 ms: an entry 299999 ms old is still used, one of
// 300000 ms is not.
qz::Job<QList<EpgItem>> TvState::_loadEpg(qint64 id)
{
    const qz::StopToken mine = tasks().token();
    const qint64 refreshMs = qint64(_client ? _client->epgRefresh() : 5) * 60 * 1000;
    if (const auto it = _epgCache.constFind(id); it != _epgCache.constEnd() && now() - it->fetchedAt < refreshMs)
        co_return it->items;
    // One request per channel at a time: who asks meanwhile gets its answer.
    if (const std::shared_ptr<GuideFetch> running = _guideFetches.value(id)) {
        qz::Once<QList<EpgItem>> answer;
        running->waiters << answer.sink();
        co_return co_await answer;
    }
    const auto fetch = std::make_shared<GuideFetch>();
    // Must be in place before the wait below, since a second caller can come in during it and has
    // to find this fetch.
    _guideFetches.insert(id, fetch);
    QList<EpgItem> items;
    bool ok = false;
    try {
        items = co_await fetchGuide(id);
        ok = true;
    } catch (const qz::Cancelled &) {
        // The end of this state's own tasks is passed on; any other cancellation is treated like a
        // failed request.
        if (mine.stopped())
            throw;
        Diag::add(QStringLiteral("win epg %1: cancelled").arg(id));
    } catch (const XtreamError &e) {
        Diag::add(QStringLiteral("win epg %1: %2").arg(id).arg(e.text()));
    } catch (const std::exception &e) {
        Diag::add(QStringLiteral("win epg %1: %2").arg(id).arg(QString::fromUtf8(e.what())));
    }
    // Removed before the waiters are answered, so that one asking again at once does not join a
    // fetch that is already over. The shared pointer held here keeps the list of waiters alive.
    _guideFetches.remove(id);
    if (ok) {
        _epgCache.insert(id, CachedGuide{now(), items});
        if (shown())
            redraw();
    } else {
        // The old entry serves whatever its age and keeps its old time, so the next call tries the
        // provider again.
        items = _epgCache.value(id).items;
    }
    for (const auto &deliver : std::as_const(fetch->waiters))
        deliver(items);
    co_return items;
}

// Falls back to the short guide only if the full one is empty. Errors go to _loadEpg(), which logs
// them.
qz::Job<QList<EpgItem>> TvState::fetchGuide(qint64 id)
{
    if (!_client)
        throw XtreamError::net(QStringLiteral("no provider"));
    QList<EpgItem> items = co_await _client->fullEpg(id);
    if (items.isEmpty())
        items = co_await _client->shortEpg(id, 10);
    // A week back and two days ahead, in order.
    const qint64 from = (now() - 7 * kDayMs) / 1000;
    const qint64 to = (now() + 2 * kDayMs) / 1000;
    // Whatever overlaps the window stays whole, such as a programme that began before the cut and
    // ended after it.
    items.removeIf([from, to](const EpgItem &e) { return !(e.stop > from && e.start < to); });
    // nextText() takes the first programme that starts late enough and so relies on this order.
    std::stable_sort(items.begin(), items.end(), [](const EpgItem &a, const EpgItem &b) { return a.start < b.start; });
    co_return items;
}

// Looks in the full guide first and goes on to the short answers if that has nothing for this
// moment. The age of an entry does not matter, as the programme's own times decide.
std::optional<EpgItem> TvState::_nowOf(qint64 id) const
{
    const qint64 t = now() / 1000;
    for (const QHash<qint64, CachedGuide> *cache : {&_epgCache, &_nowCache}) {
        const auto it = cache->constFind(id);
        if (it == cache->constEnd())
            continue;
        for (const EpgItem &e : it->items) {
            if (e.start <= t && t < e.stop)
                return e;
        }
    }
    return std::nullopt;
}

// The share already run, from 0 to 1. A programme from 1000 to 4600 s spans 3600000 ms; at 1900000
// ms it gives 0.25. The minimum of 1 ms avoids a division by zero for a programme without length.
double TvState::_prog(const EpgItem &item) const
{
    const double span = double(std::max<qint64>((item.stop - item.start) * 1000, 1));
    return std::clamp(double(now() - item.start * 1000) / span, 0.0, 1.0);
}

QString TvState::channelTitle() const
{
    if (!hasChannel())
        return {};
    const LiveChannel &c = _list.at(_i);
    return _favs.contains(c.streamId) ? c.name + QStringLiteral("  \u2605") : c.name;
}

// An unknown width gives no label. Otherwise the height alone decides: 2160 is 4K, 1080 and 720
// are HD, 576 is SD.
QString TvState::quality() const
{
    if (_videoW <= 0)
        return {};
    if (_videoH >= 2160)
        return QStringLiteral("4K");
    if (_videoH >= 720)
        return QStringLiteral("HD");
    return QStringLiteral("SD");
}

// Uses the same height limits as quality(); change them together, or label and colour disagree.
QColor TvState::qualityColour() const
{
    if (_videoH >= 2160)
        return QColor(0xFF, 0xC8, 0x57);
    if (_videoH >= 720)
        return QColor(0x4F, 0xD1, 0xC5);
    return QColor(0xB0, 0xBE, 0xC5);
}

QString TvState::sizeText() const
{
    return _videoW > 0 ? QStringLiteral("%1\u00D7%2").arg(_videoW).arg(_videoH) : QString();
}

QString TvState::clock() const
{
    return QDateTime::fromMSecsSinceEpoch(now()).toLocalTime().toString(QStringLiteral("HH:mm"));
}

bool TvState::hasNow() const
{
    return hasChannel() && _nowOf(channelId()).has_value();
}

QString TvState::nowTimes() const
{
    const std::optional<EpgItem> n = hasChannel() ? _nowOf(channelId()) : std::nullopt;
    return n ? timeOfDay(n->start) + QStringLiteral("\u2013") + timeOfDay(n->stop) : QString();
}

QString TvState::nowTitle() const
{
    if (!hasChannel())
        return {};
    const std::optional<EpgItem> n = _nowOf(channelId());
    return n ? n->title : _services.texts().t(QStringLiteral("no_epg"));
}

double TvState::nowProgress() const
{
    const std::optional<EpgItem> n = hasChannel() ? _nowOf(channelId()) : std::nullopt;
    return n ? _prog(*n) : 0.0;
}

// Reads the full guide only, so a channel known just by its short answer has no next programme.
// With one running until 21:00, the first to start at 21:00 or later is taken, even after a gap;
// with none running, the search starts from now.
QString TvState::nextText() const
{
    if (!hasChannel())
        return {};
    const qint64 id = channelId();
    const std::optional<EpgItem> n = _nowOf(id);
    const qint64 after = n ? n->stop : now() / 1000;
    for (const EpgItem &e : _epgCache.value(id).items) {
        if (e.start >= after)
            return _services.texts().t(QStringLiteral("next")) + QStringLiteral(":  ") + timeOfDay(e.start)
                   + QStringLiteral("   ") + e.title;
    }
    return {};
}

QString TvState::detailChannel() const
{
    return _epgChannel ? _epgChannel->name : QString();
}

// The details follow the selected guide row, not the programme running now.
QString TvState::detailTitle() const
{
    if (_epgList.isEmpty())
        return {};
    return _epgList.at(std::clamp(_epgSel, 0, int(_epgList.size()) - 1)).title;
}

QString TvState::detailTimes() const
{
    if (_epgList.isEmpty())
        return {};
    const EpgItem &e = _epgList.at(std::clamp(_epgSel, 0, int(_epgList.size()) - 1));
    return timeOfDay(e.start) + QStringLiteral("\u2013") + timeOfDay(e.stop);
}

QString TvState::detailText() const
{
    if (_epgList.isEmpty())
        return {};
    return _epgList.at(std::clamp(_epgSel, 0, int(_epgList.size()) - 1)).description;
}
