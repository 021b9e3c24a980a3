// The guide half of the provider client: short and full guides, the
// server's clock, and the radio extensions of some panels.
#include "provider/xtream_client.h"

#include "core/config.h"

#include <QUrl>

using namespace xt;

qz::Job<QList<EpgItem>> XtreamClient::shortEpg(qint64 streamId, int limit)
{
    return guide(QStringLiteral("get_short_epg"),
                 {{QStringLiteral("stream_id"), QString::number(streamId)}, {QStringLiteral("limit"), QString::number(limit)}},
                 false);
}

qz::Job<QList<EpgItem>> XtreamClient::fullEpg(qint64 streamId)
{
    return guide(QStringLiteral("get_simple_data_table"), {{QStringLiteral("stream_id"), QString::number(streamId)}}, true);
}

// Reads the guide first and asks for the server's clock only when the entries are stamped in wall
// time; otherwise they are placed with offset 0. full goes to both the reader and the placing,
// which have to agree.
qz::Job<QList<EpgItem>> XtreamClient::guide(QString action, Params params, bool full)
{
    Guide g = co_await call(action, params, [full](const Json &j) { return readGuide(j.root(), full); });
    qint64 offset = 0;
    if (g.wallStamped)
        offset = co_await _ofs();
    co_return placeGuide(std::move(g), offset, full);
}

qz::Job<QString> XtreamClient::serverTz()
{
    const ServerInfo si = co_await call(QString(), {}, [](const Json &j) { return readServerInfo(j.root()); });
    if (!si.present)
        co_return QString();
    // An answer without a measured offset leaves the earlier one in place.
    if (si.wallOffset)
        _wallOffset = si.wallOffset;
    // Zero or a negative value keeps the present interval. The value arrives wider than int, so it
    // is capped at INT_MAX before the cast.
    if (si.epgRefresh > 0 && si.epgRefresh != _epgRefresh) {
        _epgRefresh = int(std::min<qint64>(si.epgRefresh, INT_MAX));
        emit epgRefreshChanged();
    }
    co_return si.timezone;
}

// Answers from the stored offset when there is one; otherwise serverTz is run for its side effect
// of storing it, and its zone name is dropped.
qz::Job<qint64> XtreamClient::_ofs()
{
    if (_wallOffset)
        co_return *_wallOffset;
    try {
        co_await serverTz();
    } catch (const std::exception &) {
        // Without the server's clock the guide is taken as the panel sends it.
    }
    // A failed or empty measurement is stored as 0, so later guides do not repeat the request; a
    // call of serverTz can still replace it.
    if (!_wallOffset)
        _wallOffset = 0;
    co_return *_wallOffset;
}

QCoro::Task<QString> XtreamClient::radioTitle(qint64 streamId)
{
    const Params params{{QStringLiteral("stream_id"), QString::number(streamId)}};
    // An answer whose root is not an object gives an empty title instead of an error.
    co_return co_await call(QStringLiteral("get_radio_title"), params,
                            [](const Json &j) { return isObject(j.root()) ? _s(member(j.root(), "title")) : QString(); });
}

// An empty address matches neither prefix and is refused, so a missing cover needs no check of its
// own.
bool XtreamClient::coverAllowed(const QString &address)
{
    if (address.startsWith(QLatin1String("https://")))
        return true;
    if (!address.startsWith(QLatin1String("http://")))
        return false;
    const QUrl url(address);
    return url.isValid() && Config::get().coverHttpHosts.contains(url.host().toLower());
}

QCoro::Task<QString> XtreamClient::radioCover(QString songTitle)
{
    const Params params{{QStringLiteral("q"), songTitle}};
    const QString cover = co_await call(QStringLiteral("get_radio_cover"), params, [](const Json &j) {
        return isObject(j.root()) ? _s(member(j.root(), "cover")) : QString();
    });
    // A refused cover looks the same to the caller as none at all: an empty string.
    co_return coverAllowed(cover) ? cover : QString();
}
