// The catalogue half of the provider client: lists, the shared channel list
// and the playback addresses.
#include "provider/xtream_client.h"

#include "core/clock.h"
#include "core/dispose.h"

#include <coroutine>
#include <vector>

using namespace xt;

QCoro::Task<QList<Category>> XtreamClient::liveCategories()
{
    co_return co_await call(QStringLiteral("get_live_categories"), {}, [](const Json &j) { return readCategories(j.root()); });
}

QCoro::Task<QList<LiveChannel>> XtreamClient::liveStreams()
{
    co_return co_await callList<LiveChannel>(QStringLiteral("get_live_streams"), {}, LiveChannelReader());
}

QCoro::Task<QList<Category>> XtreamClient::vodCategories()
{
    co_return co_await call(QStringLiteral("get_vod_categories"), {}, [](const Json &j) { return readCategories(j.root()); });
}

QCoro::Task<QList<Movie>> XtreamClient::vodStreams(QString categoryId)
{
    const Params params{{QStringLiteral("category_id"), categoryId}};
    co_return keepCategory(co_await callList<Movie>(QStringLiteral("get_vod_streams"), params, &Movie::read), categoryId);
}

QCoro::Task<QList<Category>> XtreamClient::seriesCategories()
{
    co_return co_await call(QStringLiteral("get_series_categories"), {}, [](const Json &j) { return readCategories(j.root()); });
}

QCoro::Task<QList<Series>> XtreamClient::series(QString categoryId)
{
    const Params params{{QStringLiteral("category_id"), categoryId}};
    co_return keepCategory(co_await callList<Series>(QStringLiteral("get_series"), params, &Series::read), categoryId);
}

QCoro::Task<QList<Episode>> XtreamClient::seriesEpisodes(qint64 seriesId)
{
    const Params params{{QStringLiteral("series_id"), QString::number(seriesId)}};
    co_return co_await call(QStringLiteral("get_series_info"), params,
                            [](const Json &j) { return readSeriesEpisodes(j.root()); });
}

// One channel-list request and its outcome, shared by every caller that asks
// while it is fresh.
struct XtreamClient::LiveShare {
    bool done = false;
    bool cancelled = false; // the client went before the list came
    QList<LiveChannel> list;
    std::optional<XtreamError> error;
    std::vector<std::coroutine_handle<>> waiters;

    // The list goes with the last share of it; if that is this one, not on
    // the user interface thread.
    ~LiveShare() { qz::disposeOffThread(std::move(list)); }

    struct Awaiter {
        LiveShare *share;
        bool await_ready() const noexcept { return share->done; }
        void await_suspend(std::coroutine_handle<> h) { share->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };
};

QCoro::Task<QList<LiveChannel>> XtreamClient::liveAll(bool fresh)
{
    const qint64 now = Clock::get().nowMs();
    const qint64 elapsed = now - _liveStartMs;
    // A clock set back makes the cache stale rather than everlasting.
    const bool reuse = !fresh && _live && elapsed >= 0 && elapsed / 1000 < liveCacheSeconds;
    std::shared_ptr<LiveShare> share = reuse ? _live : std::make_shared<LiveShare>();
    if (!reuse) {
        _liveStartMs = now;
        _live = share;
        runLive(share);
    }
    co_await LiveShare::Awaiter{share.get()};
    if (share->cancelled)
        throw qz::Cancelled{};
    if (share->error)
        throw *share->error;
    // Returned as a const copy (sharing the data): a non-const lvalue would be
    // moved out by the task's return_value and leave the other callers empty.
    const QList<LiveChannel> list = share->list;
    co_return list;
}

qz::Job<> XtreamClient::runLive(std::shared_ptr<LiveShare> share)
{
    // Whoever waits hears how the request ended, also when this client went
    // meanwhile (then with Cancelled, and nothing of the client is touched).
    struct Release {
        std::shared_ptr<LiveShare> share;
        ~Release()
        {
            share->done = true;
            const auto waiters = std::exchange(share->waiters, {});
            for (auto h : waiters)
                h.resume();
        }
    } const release{share};
    try {
        share->list = co_await liveStreams();
        const bool radio = std::any_of(share->list.cbegin(), share->list.cend(), [](const LiveChannel &c) { return c.radio; });
        if (radio != _hasRadio) {
            _hasRadio = radio;
            emit hasRadioChanged();
        }
    } catch (const XtreamError &e) {
        share->error = e;
    } catch (const std::exception &e) {
        share->error = XtreamError::net(QString::fromLocal8Bit(e.what()));
    } catch (const qz::Cancelled &) {
        share->cancelled = true;
        throw;
    }
    // A failed request leaves no cache behind; its callers still get the failure.
    if (share->error && _live == share)
        _live.reset();
}

QString XtreamClient::encodeComponent(const QString &s)
{
    return QString::fromLatin1(s.toUtf8().toPercentEncoding("!*'()"));
}

QString XtreamClient::addressBase(const char *kind) const
{
    return _server + QLatin1Char('/') + QLatin1String(kind) + QLatin1Char('/') + encodeComponent(_user) + QLatin1Char('/')
        + encodeComponent(_pass);
}

QString XtreamClient::liveUrl(qint64 streamId) const
{
    return addressBase("live") + QLatin1Char('/') + QString::number(streamId) + QStringLiteral(".ts");
}

QString XtreamClient::movieUrl(const Movie &m) const
{
    return addressBase("movie") + QLatin1Char('/') + QString::number(m.streamId) + QLatin1Char('.') + m.ext;
}

QString XtreamClient::episodeUrl(const Episode &e) const
{
    return addressBase("series") + QLatin1Char('/') + e.id + QLatin1Char('.') + e.ext;
}

QString XtreamClient::timeshiftBase() const
{
    return addressBase("timeshift");
}
