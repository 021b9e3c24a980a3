/*
 * Loads the episodes of one series and turns them into rows for a list, with a heading wherever
 * the season changes. The client and series have to be set before start(), because loadEpisodes
 * reads both. When the load changes, the handler in the constructor refills _episodes and _rows
 * together, and play() looks its index up in the same _episodes.
 */
#include "features/vod/episodes.h"

#include "core/i18n.h"
#include "core/services.h"
#include "features/player/player_router.h"
#include "provider/xtream_client.h"
#include "ui/loader.h"
#include "ui/navigator.h"

EpisodesState::EpisodesState(QObject *parent) : EpisodesState(qz::Services::current(), parent) {}

EpisodesState::EpisodesState(qz::Services &services, QObject *parent)
    : QObject(parent)
    , _services(services)
    , _nav(services.get<Navigator>())
    , _load(new QzLoad(this))
{
    connect(_load, &QzLoad::changed, this, [this] {
        // In any state but Ready the list is emptied, so rows of an earlier result do not linger.
        _episodes = _load->status() == QzLoad::Ready ? _load->result().value<QList<Episode>>() : QList<Episode>();
        _rows = rowsOf(_episodes, qz::t(QStringLiteral("season")));
        emit rowsChanged();
    });
}

EpisodesState::~EpisodesState() = default;

void EpisodesState::setScreenKey(int key)
{
    if (key == _screenKey)
        return;
    _screenKey = key;
    emit screenKeyChanged();
}

QObject *EpisodesState::client() const
{
    return _client;
}

void EpisodesState::setClient(QObject *client)
{
    // An object of another type casts to null and so clears the client.
    auto *c = qobject_cast<XtreamClient *>(client);
    if (c == _client)
        return;
    _client = c;
    emit clientChanged();
}

void EpisodesState::setSeries(const QVariant &series)
{
    // No comparison here: each call signals, even for the same series.
    _series = series.value<Series>();
    emit seriesChanged();
}

void EpisodesState::setProfileKey(const QString &key)
{
    if (key == _profileKey)
        return;
    _profileKey = key;
    emit profileKeyChanged();
}

QVariantList EpisodesState::rowsOf(const QList<Episode> &episodes, const QString &seasonText)
{
    QVariantList out;
    for (int i = 0; i < episodes.size(); ++i) {
        const Episode &e = episodes.at(i);
        // Compares with the previous episode only, so the list must come grouped by season or a
        // heading repeats. Seasons 1, 1, 2 give five rows: heading, episode 0, episode 1, heading,
        // episode 2. The stored number is the index in the list, not the row, and is what play()
        // expects.
        if (i == 0 || e.season != episodes.at(i - 1).season)
            out << QVariantMap{{QStringLiteral("heading"), seasonText + QLatin1Char(' ') + QString::number(e.season)}};
        out << QVariantMap{{QStringLiteral("episode"), i},
                           {QStringLiteral("num"), QString::number(e.episodeNum)},
                           {QStringLiteral("title"), e.title}};
    }
    return out;
}

void EpisodesState::start()
{
    // Only the first call loads; later ones return at once.
    if (_load->runs() > 0)
        return;
    _load->run([this] { return loadEpisodes(); }, true);
}

QCoro::Task<QVariant> EpisodesState::loadEpisodes()
{
    QPointer<XtreamClient> c = _client;
    if (!c)
        throw QzFailure{QStringLiteral("net"), {}};
    try {
        QList<Episode> list = co_await c->seriesEpisodes(_series.seriesId);
        co_return QVariant::fromValue(list);
    } catch (const XtreamError &e) {
        // Translated into the failure type also used above for a missing client, keeping only the
        // kind.
        throw QzFailure{e.kind(), {}};
    }
}

void EpisodesState::play(int episode)
{
    // The list may have been emptied since the row was drawn, so the index is checked again.
    if (episode < 0 || episode >= _episodes.size() || !_client)
        return;
    playJob(_episodes.at(episode));
}

// Takes the episode by value, as a reload could replace the list while the player is awaited.
qz::Job<> EpisodesState::playJob(Episode episode)
{
    PlayRequest r;
    r.client = _client;
    r.index = 0;
    r.title = episode.title;
    r.url = _client->episodeUrl(episode);
    r.profileKey = _profileKey;
    co_await _services.get<PlayerRouter>().showPlayer(std::move(r), tasks().token());
}

void EpisodesState::back()
{
    _nav.back(_screenKey);
}
