// Preview pictures while the shift keys choose a time: the thumbnail service
// next to the host that really serves the timeshift streams, its hourly
// indexes and the frame of the target time on a sprite sheet.
#include "features/player/tv_state.h"

#include "core/diag.h"
#include "core/qzhttp.h"
#include "provider/xtream_client.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimeZone>
#include <QUrlQuery>

namespace {

// Turns a shift target into a sprite sheet address and a frame number on that sheet. _thumbShow is
// the synchronous entry: it works from two caches, the source of a channel and the index of an
// hour, and where an entry is missing it clears the preview and starts a job. The job stores its
// result, failures included, then calls _thumbShow again if that channel is still being shifted,
// so the picture appears without another key press. _thumbPending keeps a second job from starting
// for the same key.
constexpr qint64 kHttpTimeoutMs = 5000;
constexpr int kMaxHops = 4;
constexpr qint64 kIndexFreshMs = 60 * 1000;

QString enc(const QString &s)
{
    return XtreamClient::encodeComponent(s);
}

} // namespace

// Request errors and timeouts come back as status 0 with no text, so callers only test the status.
// Cancellation alone is rethrown, so that a stopped task scope ends the waiting jobs too.
qz::Job<TvState::HttpAnswer> TvState::_hget(QString address, bool follow)
{
    QzHttp::Request req;
    req.url = QUrl(address);
    req.followRedirects = follow;
    req.timeoutMs = kHttpTimeoutMs;
    req.maxBytes = 1 << 20;
    req.stop = tasks().token();
    QzHttp::Result r;
    try {
        r = co_await QzHttp::send(req);
    } catch (const qz::Cancelled &) {
        throw;
    } catch (const std::exception &) {
        co_return HttpAnswer{};
    }
    if (r.timedOut || r.status == 0)
        co_return HttpAnswer{};
    HttpAnswer a{r.status, {}};
    if (follow && r.status == 200)
        a.text = QString::fromUtf8(r.body);
    // A Location header may be relative. _thResolve matches the host in it and requests it next,
    // so it has to be absolute.
    if (const QByteArray location = r.header("location"); !location.isEmpty())
        a.text = req.url.resolved(QUrl(QString::fromUtf8(location))).toString();
    co_return a;
}

qz::Job<std::optional<TvState::ThumbSource>> TvState::probeThumbs(QString host, QString id, QString query)
{
    // The id becomes one path segment of the address, so anything outside this form, a slash for
    // instance, ends the probe before a request is sent.
    static const QRegularExpression idForm(QStringLiteral("^[A-Za-z0-9_.-]{1,64}$"));
    if (!idForm.match(id).hasMatch())
        co_return std::nullopt;
    const QString prefix = host + QStringLiteral("/nthumb/") + enc(id) + QLatin1Char('/');
    // The hours are asked one after another and the first 200 wins: at 20:10 provider time that is
    // 19, then 20, then 18.
    for (const qint64 hoursBack : {1, 0, 2}) {
        const HttpAnswer a = co_await _hget(
            prefix + _fmtSrv(now() - hoursBack * 3600 * 1000, QStringLiteral("h")) + QStringLiteral(".json") + query, true);
        if (a.status == 200)
            co_return ThumbSource{prefix, query};
    }
    co_return std::nullopt;
}

qz::Job<std::optional<TvState::ThumbSource>> TvState::_thResolve(LiveChannel ch)
{
    if (!_client)
        co_return std::nullopt;
    static const QRegularExpression stalker(QStringLiteral(R"(^(https?://[^/?#]+)/stalker_portal/storage/get\.php\?)"));
    static const QRegularExpression timeshift(
        QStringLiteral(R"(^(https?://[^/?#]+)/timeshift/([^/]+)/([^/]+)/\d+/[^/]+/([^/?#]+)\.ts)"));
    const qint64 tenBack = now() - 10 * 60 * 1000;
    // Rounds down to the whole minute: 12:34:56.789 loses 56789 ms and becomes 12:34:00. The
    // second modulo keeps the remainder from being negative.
    QString address = _client->timeshiftBase() + QStringLiteral("/2/")
                      + _fmtSrv(tenBack - ((tenBack % 60000) + 60000) % 60000, QStringLiteral("m")) + QLatin1Char('/')
                      + QString::number(ch.streamId) + QStringLiteral(".ts");
    for (int hop = 0; hop < kMaxHops; ++hop) {
        // Redirects are not followed here, because the address of each hop has to be matched
        // against the two patterns.
        const HttpAnswer a = co_await _hget(address, false);
        address = a.text;
        if (a.status < 300 || a.status > 399 || a.text.isEmpty())
            co_return std::nullopt;
        const QUrlQuery q{QUrl(a.text).query()};
        const QString np = q.queryItemValue(QStringLiteral("np"), QUrl::FullyDecoded);
        const QString npPart = q.hasQueryItem(QStringLiteral("np")) ? QStringLiteral("&np=") + enc(np) : QString();
        if (const auto m = stalker.match(a.text); m.hasMatch()) {
            for (const char *key : {"ch_id", "user", "pass"}) {
                if (!q.hasQueryItem(QLatin1String(key)))
                    co_return std::nullopt;
            }
            const QString user = q.queryItemValue(QStringLiteral("user"), QUrl::FullyDecoded);
            const QString pass = q.queryItemValue(QStringLiteral("pass"), QUrl::FullyDecoded);
            // This form settles the search even when the probe finds nothing, unlike the timeshift
            // form below.
            co_return co_await probeThumbs(m.captured(1), q.queryItemValue(QStringLiteral("ch_id"), QUrl::FullyDecoded),
                                           QStringLiteral("?user=") + enc(user) + QStringLiteral("&pass=") + enc(pass)
                                               + npPart);
        }
        if (const auto m = timeshift.match(a.text); m.hasMatch()) {
            // Path parts arrive percent-encoded. Decoding before enc() keeps %20 from turning into
            // %2520.
            const auto dec = [](const QString &s) { return QUrl::fromPercentEncoding(s.toUtf8()); };
            const std::optional<ThumbSource> r = co_await probeThumbs(
                m.captured(1), dec(m.captured(4)),
                QStringLiteral("?user=") + enc(dec(m.captured(2))) + QStringLiteral("&pass=") + enc(dec(m.captured(3)))
                    + npPart);
            if (r)
                co_return r;
            // A timeshift host without an index may itself redirect, so its address is requested
            // as the next hop.
            continue;
        }
        co_return std::nullopt;
    }
    co_return std::nullopt;
}

int TvState::thumbFrameOf(int minute, int second, bool current, int lead, int n)
{
    // One frame covers 12 seconds, 300 to an hour: 37:30 gives 2250 / 12 = 187. At 59:50 k is 299;
    // a past hour with n = 295 shows 294 instead, one with n = 280 shows none.
    int k = (minute * 60 + second) / 12;
    // A nearly complete past hour shows its last frame for the missing end.
    if (!current && k >= n && n > 289)
        k = n - 1;
    return lead <= k && k < n ? k : -1;
}

void TvState::_thumbShow(const LiveChannel &ch, qint64 t)
{
    const qint64 id = ch.streamId;
    const auto source = _thumbSources.constFind(id);
    if (source == _thumbSources.constEnd()) {
        _thumb.reset();
        const QString key = QStringLiteral("src") + QString::number(id);
        if (!_thumbPending.contains(key)) {
            // Marked before the job starts: a job that finishes at once, as it can without a
            // client, must find the key to remove, or the channel would stay pending.
            _thumbPending.insert(key);
            resolveThumbs(ch);
        }
        return;
    }
    // A stored empty value means the search found no source, so it is not repeated here; a missing
    // entry means it has not finished.
    if (!source->has_value()) {
        _thumb.reset();
        return;
    }
    const ThumbSource src = **source;
    const QString hour = _fmtSrv(t, QStringLiteral("h"));
    // Minute and second must come from the provider's clock, like the hour. With an offset of
    // 19800 seconds, 15:07 UTC is 20:37 there, so the minute is 37.
    const QDateTime wall = QDateTime::fromMSecsSinceEpoch(t + _serverOffset * 1000, QTimeZone::utc());
    const QString key = src.prefix + hour;
    const bool current = hour == _fmtSrv(now(), QStringLiteral("h"));
    const auto index = _thumbIndex.constFind(key);
    const bool known = index != _thumbIndex.constEnd();
    // The running hour's index is fetched again after a minute, and the old one keeps serving
    // meanwhile. A past hour's entry is kept as it is.
    if (!known || (current && now() - index->fetchedAt > kIndexFreshMs)) {
        if (!_thumbPending.contains(key)) {
            _thumbPending.insert(key);
            fetchThumbIndex(ch, key, key + QStringLiteral(".json") + src.query);
        }
        if (!known) {
            _thumb.reset();
            return;
        }
    }
    if (!index->lead_n_hd) {
        _thumb.reset();
        return;
    }
    const auto [lead, n, hd] = *index->lead_n_hd;
    const int k = thumbFrameOf(wall.time().minute(), wall.time().second(), current, lead, n);
    if (k < 0) {
        _thumb.reset();
        return;
    }
    // A sheet holds 50 frames: k = 187 is frame 37 of sheet 3.
    _thumb = Thumb{key + QLatin1Char('-') + QString::number(k / 50) + (hd == 1 ? QStringLiteral("h") : QString())
                       + QStringLiteral(".jpg") + src.query,
                   k % 50, t};
}

qz::Job<> TvState::resolveThumbs(LiveChannel ch)
{
    const std::optional<ThumbSource> found = co_await _thResolve(ch);
    _thumbPending.remove(QStringLiteral("src") + QString::number(ch.streamId));
    _thumbSources.insert(ch.streamId, found);
    Diag::add(QStringLiteral("win thumbs %1: %2").arg(ch.streamId).arg(found ? QStringLiteral("on") : QStringLiteral("none")));
    // The user may have moved on during the wait, so the channel is compared and the present
    // target is used, not the one that started the search.
    if (shown() && _shiftTarget != 0 && hasChannel() && channelId() == ch.streamId) {
        _thumbShow(ch, _shiftTarget);
        redraw();
    }
}

qz::Job<> TvState::fetchThumbIndex(LiveChannel ch, QString key, QString address)
{
    const HttpAnswer a = co_await _hget(address, true);
    std::optional<std::array<int, 3>> parsed;
    if (a.status == 200) {
        QJsonParseError err;
        const QJsonDocument doc = QJsonDocument::fromJson(a.text.toUtf8(), &err);
        if (err.error == QJsonParseError::NoError && doc.isObject()) {
            const QJsonObject o = doc.object();
            const auto num = [&o](const char *name) {
                const QJsonValue v = o.value(QLatin1String(name));
                // A missing or non-numeric field counts as 0; with n at 0 no frame is ever found.
                return v.isDouble() ? int(v.toDouble()) : 0;
            };
            parsed = std::array<int, 3>{num("lead"), num("n"), num("hd")};
        }
    }
    // A failed fetch is stored with its time as well, which holds back new requests for the
    // running hour until the entry is a minute old.
    _thumbIndex.insert(key, ThumbIndex{now(), parsed});
    _thumbPending.remove(key);
    if (shown() && _shiftTarget != 0 && hasChannel() && channelId() == ch.streamId) {
        _thumbShow(ch, _shiftTarget);
        redraw();
    }
}
