/*
 * Runs the movie or series tab, a strip of categories above the posters of the chosen one. start()
 * loads the categories, categoriesChanged() picks a first one, and choose() unlocks a category if
 * needed and loads its items into the PosterModel. activate() then sends a movie to the player
 * routing or a series to its episode list. _series selects the movie or series branch along the
 * way, so it and the client have to be set before start(); changing them later reloads nothing by
 * itself.
 */
#include "features/vod/vod_tab.h"

#include "core/services.h"
#include "features/parental/pin.h"
#include "features/player/player_router.h"
#include "features/vod/screens.h"
#include "provider/xtream_client.h"
#include "ui/controls.h"
#include "ui/loader.h"
#include "ui/navigator.h"

#include <QQuickItem>

// --- PosterModel --------------------------------------------------------------

int PosterModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: only the invalid root index has rows.
    return parent.isValid() ? 0 : count();
}

QVariant PosterModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= count())
        return {};
    if (_series) {
        const Series &s = _seriesList.at(index.row());
        switch (role) {
        case PictureRole: return s.cover;
        case TitleRole: return s.name;
        case SubtitleRole: return seriesSubtitle(s);
        default: return {};
        }
    }
    const Movie &m = _movies.at(index.row());
    switch (role) {
    case PictureRole: return m.icon;
    case TitleRole: return m.name;
    case SubtitleRole: return movieSubtitle(m);
    default: return {};
    }
}

QHash<int, QByteArray> PosterModel::roleNames() const
{
    return {{PictureRole, "picture"}, {TitleRole, "title"}, {SubtitleRole, "subtitle"}};
}

void PosterModel::setMovies(QList<Movie> movies)
{
    // The flag and both lists change inside one reset, so a view does not read rows of one kind
    // while the flag names the other.
    beginResetModel();
    _series = false;
    _movies = std::move(movies);
    _seriesList.clear();
    endResetModel();
    emit countChanged();
}

void PosterModel::setSeries(QList<Series> series)
{
    beginResetModel();
    _series = true;
    _seriesList = std::move(series);
    _movies.clear();
    endResetModel();
    emit countChanged();
}

void PosterModel::clear()
{
    beginResetModel();
    _movies.clear();
    _seriesList.clear();
    endResetModel();
    emit countChanged();
}

QString PosterModel::movieSubtitle(const Movie &m)
{
    return m.rating.isEmpty() ? QString() : QStringLiteral("★ ") + m.rating;
}

QString PosterModel::seriesSubtitle(const Series &s)
{
    QStringList parts;
    if (!s.year.isEmpty())
        parts << s.year;
    if (!s.rating.isEmpty())
        parts << QStringLiteral("★ ") + s.rating;
    // Joining only the parts present avoids a stray gap: "2019" and "7.5" give "2019  ★ 7.5", a
    // missing year just "★ 7.5".
    return parts.join(QStringLiteral("  "));
}

// --- VodTabState --------------------------------------------------------------

VodTabState::VodTabState(QObject *parent) : VodTabState(qz::Services::current(), parent) {}

VodTabState::VodTabState(qz::Services &services, QObject *parent)
    : QObject(parent)
    , _services(services)
    , _nav(services.get<Navigator>())
    , _pin(services.get<Pin>())
    , _catsLoad(new QzLoad(this))
    , _itemsLoad(new QzLoad(this))
    , _posters(new PosterModel(this))
{
    connect(_catsLoad, &QzLoad::changed, this, &VodTabState::categoriesChanged);
    connect(_itemsLoad, &QzLoad::changed, this, [this] {
        // A load that is running or has failed empties the grid, so the previous category's
        // posters do not stay under the new selection. The count check saves needless resets.
        if (_itemsLoad->status() != QzLoad::Ready) {
            if (_posters->count() > 0)
                _posters->clear();
            return;
        }
        // The variant must hold the list type that loadItems() stored for the same _series value;
        // another type would read as an empty list.
        const QVariant v = _itemsLoad->result();
        if (_series)
            _posters->setSeries(v.value<QList<Series>>());
        else
            _posters->setMovies(v.value<QList<Movie>>());
    });
    // A category opened by PIN here or elsewhere loses its lock symbol.
    connect(&_pin, &Pin::opened, this, &VodTabState::chipsChanged);
}

VodTabState::~VodTabState() = default;

QObject *VodTabState::client() const
{
    return _client;
}

void VodTabState::setClient(QObject *client)
{
    // An object of another class casts to null and so clears the client.
    auto *c = qobject_cast<XtreamClient *>(client);
    if (c == _client)
        return;
    _client = c;
    emit clientChanged();
}

void VodTabState::setProfileKey(const QString &key)
{
    if (key == _profileKey)
        return;
    _profileKey = key;
    emit profileKeyChanged();
}

void VodTabState::setSeries(bool series)
{
    if (series == _series)
        return;
    _series = series;
    emit seriesChanged();
}

QVariantList VodTabState::chips() const
{
    // The lock state is asked anew on each call, so emitting chipsChanged is enough to update the
    // symbols.
    QVariantList out;
    out.reserve(_cats.size());
    for (const Category &c : _cats)
        out << QVariantMap{{QStringLiteral("id"), c.id}, {QStringLiteral("name"), c.name},
                           {QStringLiteral("locked"), _pin.locked(c)}};
    return out;
}

bool VodTabState::noCategories() const
{
    // Requires a finished load, so that loading or failing does not look like an empty provider.
    return _catsLoad->status() == QzLoad::Ready && _cats.isEmpty();
}

void VodTabState::start()
{
    // Without a client _started stays false, and a later call can still start the tab.
    if (_started || !_client)
        return;
    _started = true;
    _catsLoad->run([this] { return loadCategories(); }, true);
}

QCoro::Task<QVariant> VodTabState::loadCategories()
{
    // The pointer is null once the client has been destroyed; the load then fails with the kind
    // "net".
    QPointer<XtreamClient> c = _client;
    if (!c)
        throw QzFailure{QStringLiteral("net"), {}};
    try {
        QList<Category> cats = co_await (_series ? c->seriesCategories() : c->vodCategories());
        co_return QVariant::fromValue(cats);
    } catch (const XtreamError &e) {
        // Provider errors leave as QzFailure with their kind kept; loadItems() does the same.
        throw QzFailure{e.kind(), {}};
    }
}

QCoro::Task<QVariant> VodTabState::loadItems(QString id)
{
    QPointer<XtreamClient> c = _client;
    if (!c)
        throw QzFailure{QStringLiteral("net"), {}};
    try {
        if (_series) {
            QList<Series> list = co_await c->series(id);
            co_return QVariant::fromValue(list);
        }
        QList<Movie> list = co_await c->vodStreams(id);
        co_return QVariant::fromValue(list);
    } catch (const XtreamError &e) {
        throw QzFailure{e.kind(), {}};
    }
}

void VodTabState::categoriesChanged()
{
    // While loading or after a failure _cats keeps its former content, so the strip does not empty
    // during a reload.
    if (_catsLoad->status() != QzLoad::Ready) {
        emit chipsChanged();
        return;
    }
    _cats = _catsLoad->result().value<QList<Category>>();
    emit chipsChanged();
    // A reload keeps the user's category instead of jumping back to the first.
    if (_selected)
        return;
    // Skips locked categories, so that opening the tab does not ask for a PIN unprompted. If they
    // are all locked, nothing is selected until the user chooses.
    const auto first = std::find_if(_cats.cbegin(), _cats.cend(), [this](const Category &c) { return !_pin.locked(c); });
    if (first == _cats.cend())
        return;
    // Once the strip has been drawn.
    QMetaObject::invokeMethod(this, [this, id = first->id] {
        // Checked again because the user may have chosen a category before this queued call runs.
        if (!_selected)
            choose(id);
    }, Qt::QueuedConnection);
}

void VodTabState::choose(const QString &id, QQuickItem *from)
{
    chooseJob(id, QzMessages::of(from));
}

qz::Job<> VodTabState::chooseJob(QString id, QPointer<QzMessages> messages)
{
    const qz::StopToken stop = _choice.next(tasks().token());
    // The iterator points into _cats, which a reload may replace during the PIN wait; after the
    // wait only the id is used.
    const auto cat = std::find_if(_cats.cbegin(), _cats.cend(), [&id](const Category &c) { return c.id == id; });
    if (cat != _cats.cend()) {
        const bool open = co_await qz::until(stop, _pin.unlock(_client, *cat, Pin::Asker{messages, tasks().token()}));
        if (!open)
            co_return;
    }
    // Set only after unlocking, so a refused PIN leaves the former selection and its posters in
    // place.
    _selected = id;
    emit selectedChanged();
    _itemsLoad->run([this, id] { return loadItems(id); }, false);
}

void VodTabState::activate(int index)
{
    // The index comes from the view and may be out of date after the model was cleared.
    if (index < 0 || index >= _posters->count() || !_client)
        return;
    // Both jobs take their item by value, so a model reset while they run does not affect it.
    if (_series)
        openEpisodes(_posters->seriesList().at(index));
    else
        play(_posters->movies().at(index));
}

qz::Job<> VodTabState::play(Movie movie)
{
    // The request carries no channels, which is what leads the routing to the movie player.
    // profileKey is the account under which that player keeps the position.
    PlayRequest r;
    r.client = _client;
    r.index = 0;
    r.title = movie.name;
    r.url = _client->movieUrl(movie);
    r.profileKey = _profileKey;
    co_await _services.get<PlayerRouter>().showPlayer(std::move(r), tasks().token());
}

qz::Job<> VodTabState::openEpisodes(Series series)
{
    // The keys are the property names the episode view takes; with the profileKey passed on,
    // episodes can keep their positions per account too.
    QVariantMap props{{QStringLiteral("client"), QVariant::fromValue<QObject *>(_client.data())},
                      {QStringLiteral("series"), QVariant::fromValue(series)},
                      {QStringLiteral("profileKey"), _profileKey}};
    co_await _nav.open(vod::episodesScreen, std::move(props));
}
