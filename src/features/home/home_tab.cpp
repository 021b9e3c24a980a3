/*
 * Loads the provider's categories and live channels, and turns them into two rows of cards and a
 * list for the player. start() runs loadLists(), which keeps the ordered lists and calls build();
 * build() takes the locked categories and stored ids of that moment, lets homeRows() filter on a
 * worker and passes the result to show(), which fills both row models. An opened PIN and a closed
 * player go through rebuild(), which does nothing until the lists are loaded. On-air titles arrive
 * channel by channel and are cached in _now, so they survive a rebuild.
 */
#include "features/home/home_tab.h"

#include "core/i18n.h"
#include "core/services.h"
#include "core/store.h"
#include "features/parental/pin.h"
#include "features/player/player_router.h"
#include "provider/xtream_client.h"
#include "ui/loader.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

HomeRows homeRows(const QList<LiveChannel> &channels, const QSet<QString> &lockedCategories,
                  const QList<qint64> &recentIds, const QList<qint64> &favoriteIds)
{
    HomeRows rows;
    if (lockedCategories.isEmpty()) {
        rows.visible = channels;
    } else {
        rows.visible.reserve(channels.size());
        for (const LiveChannel &c : channels) {
            if (!lockedCategories.contains(c.categoryId))
                rows.visible.append(c);
        }
    }
    // Maps a stream id to its place in the visible list; insert replaces, so for an id that occurs
    // twice the last place counts.
    QHash<qint64, qsizetype> byId;
    byId.reserve(rows.visible.size());
    for (qsizetype i = 0; i < rows.visible.size(); ++i)
        byId.insert(rows.visible.at(i).streamId, i);
    // Walks the stored ids, so their order becomes the row's order: with ids 7, 3, 9 and 3 locked
    // away or gone, the row is 7, 9.
    for (qint64 id : recentIds) {
        const auto it = byId.constFind(id);
        if (it != byId.constEnd() && !rows.visible.at(*it).separator)
            rows.recent.append(rows.visible.at(*it));
    }
    const QSet<qint64> favs(favoriteIds.cbegin(), favoriteIds.cend());
    if (!favs.isEmpty()) {
        // Walks the channels instead, so the favourites follow the list's order and not the order
        // in which they were stored; a favourite in two places gives two cards.
        for (const LiveChannel &c : std::as_const(rows.visible)) {
            if (!c.separator && favs.contains(c.streamId))
                rows.favorites.append(c);
        }
    }
    return rows;
}

// --- HomeRowModel ------------------------------------------------------------

HomeRowModel::HomeRowModel(QObject *parent) : QAbstractListModel(parent) {}

int HomeRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_channels.size());
}

QVariant HomeRowModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const LiveChannel &c = _channels.at(index.row());
    switch (role) {
    case StreamIdRole: return c.streamId;
    case Qt::DisplayRole:
    case TitleRole: return titleOf(c);
    case IconRole: return c.icon;
    case RadioRole: return c.radio;
    case NowRole: return _now.at(index.row());
    default: return {};
    }
}

QHash<int, QByteArray> HomeRowModel::roleNames() const
{
    return {{StreamIdRole, "streamId"}, {TitleRole, "title"}, {IconRole, "icon"}, {RadioRole, "radio"}, {NowRole, "now"}};
}

QString HomeRowModel::titleOf(const LiveChannel &c)
{
    return QString::number(c.num) + QStringLiteral("  ") + c.name;
}

void HomeRowModel::setChannels(const QList<LiveChannel> &channels, const QHash<qint64, QString> &now)
{
    const int before = count();
    beginResetModel();
    _channels = channels;
    _now.clear();
    _now.reserve(_channels.size());
    // Builds one entry for each channel in the same order, because data() reads both lists with
    // the same row; a channel with no known title gets an empty one.
    for (const LiveChannel &c : std::as_const(_channels))
        _now.append(now.value(c.streamId));
    endResetModel();
    if (count() != before)
        emit countChanged();
}

void HomeRowModel::setNow(qint64 streamId, const QString &title)
{
    // No early exit: the same channel may stand in the row more than once, and rows that already
    // show the title send no change.
    for (int i = 0; i < count(); ++i) {
        if (_channels.at(i).streamId != streamId || _now.at(i) == title)
            continue;
        _now[i] = title;
        const QModelIndex at = index(i);
        emit dataChanged(at, at, {NowRole});
    }
}

// --- HomeTabState ------------------------------------------------------------

HomeTabState::HomeTabState(QObject *parent) : HomeTabState(qz::Services::current(), parent) {}

HomeTabState::HomeTabState(qz::Services &services, QObject *parent)
    : QObject(parent)
    , _services(services)
    , _store(services.store())
    , _pin(services.get<Pin>())
    , _router(services.get<PlayerRouter>())
    , _texts(services.texts())
    , _load(new QzLoad(this))
    , _recent(new HomeRowModel(this))
    , _favorites(new HomeRowModel(this))
{
    // A category opened by its PIN elsewhere shows its channels here too.
    connect(&_pin, &Pin::opened, this, [this] { rebuild(); });
}

HomeTabState::~HomeTabState() = default;

QObject *HomeTabState::clientObject() const
{
    return _client.data();
}

void HomeTabState::setClient(QObject *client)
{
    auto *c = qobject_cast<XtreamClient *>(client);
    if (c == _client)
        return;
    _client = c;
    emit clientChanged();
}

void HomeTabState::setProfileKey(const QString &key)
{
    if (key == _profileKey)
        return;
    _profileKey = key;
    emit profileKeyChanged();
}

QList<ChannelGroup> HomeTabState::groups() const
{
    QList<Category> open;
    for (const Category &c : _categories) {
        if (!_pin.locked(c))
            open.append(c);
    }
    return channelGroups(open, _texts.t(QStringLiteral("all")),
                         QStringLiteral("★ ") + _texts.t(QStringLiteral("favorites")));
}

namespace {
// Adapts a Job to the task type the loader is given. The job is a by-value parameter, so the
// coroutine's frame keeps it alive until it ends.
QCoro::Task<QVariant> asTask(qz::Job<QVariant> job)
{
    co_return co_await std::move(job);
}
} // namespace

void HomeTabState::start()
{
    _load->run([this] { return asTask(loadLists()); });
}

qz::Job<QVariant> HomeTabState::loadLists()
{
    if (!_client)
        throw QzFailure{QStringLiteral("net"), {}};
    XtreamClient &client = *_client;
    client.ensurePin();
    QList<Category> categories;
    QList<LiveChannel> channels;
    try {
        // Both at once; this tab always asks for the live list anew.
        QCoro::Task<QList<Category>> cats = client.liveCategories();
        QCoro::Task<QList<LiveChannel>> streams = client.liveStreams();
        categories = co_await std::move(cats);
        channels = co_await std::move(streams);
    } catch (const XtreamError &e) {
        throw QzFailure{e.kind(), e.detail()};
    }
    _categories = categories;
    _channels = co_await QtConcurrent::run(
        [categories, channels] { return LiveChannel::byCategory(categories, channels); });
    // From here rebuild() may run; before this an opened PIN would build rows from lists that are
    // not there yet.
    _loaded = true;
    co_await build();
    co_return true;
}

qz::Job<> HomeTabState::rebuild()
{
    if (!_loaded)
        co_return;
    co_await build();
}

qz::Job<> HomeTabState::build()
{
    // Each build takes a new token, so when a PIN opens during a build the older result does not
    // replace the newer one.
    const qz::StopToken latest = _builds.next(tasks().token());
    const QSet<QString> locked = _pin.lockedIds(_categories);
    const QList<qint64> recentIds = _store.recent(_profileKey);
    const QList<qint64> favoriteIds = _store.favorites(_profileKey);
    HomeRows rows = co_await qz::until(latest, QtConcurrent::run([channels = _channels, locked, recentIds, favoriteIds] {
        return homeRows(channels, locked, recentIds, favoriteIds);
    }));
    show(std::move(rows));
}

void HomeTabState::show(HomeRows rows)
{
    _rows = std::move(rows);
    _recent->setChannels(_rows.recent, _now);
    _favorites->setChannels(_rows.favorites, _now);
    // Last, because empty() reads the counts of both models.
    emit rowsChanged();
}

void HomeTabState::askNow(qint64 streamId)
{
    if (!_client || _now.contains(streamId))
        return;
    // The empty entry marks the channel as asked before the answer comes, so a card redrawn or
    // shown in both rows sends no second request. A failed request leaves it in place.
    _now.insert(streamId, QString());
    fetchNow(streamId);
}

qz::Job<> HomeTabState::fetchNow(qint64 streamId)
{
    QList<EpgItem> items;
    try {
        items = co_await _client->shortEpg(streamId, epgLimit);
    } catch (const std::exception &) {
        co_return; // the card's second line stays blank
    }
    for (const EpgItem &e : std::as_const(items)) {
        if (!e.isNow())
            continue;
        // Kept here as well as in the models: a channel that enters a row later gets its title
        // from this cache.
        _now.insert(streamId, e.title);
        if (!e.title.isEmpty()) {
            _recent->setNow(streamId, e.title);
            _favorites->setNow(streamId, e.title);
        }
        break;
    }
}

void HomeTabState::play(const QString &group, int index)
{
    playCard(group, index);
}

qz::Job<> HomeTabState::playCard(QString group, int index)
{
    const bool favorites = group == QLatin1String("fav");
    // A copy, since a rebuild during the awaits below may replace the model's channels.
    const QList<LiveChannel> row = (favorites ? _favorites : _recent)->channels();
    if (index < 0 || index >= row.size() || !_client)
        co_return;
    const qint64 id = row.at(index).streamId;
    co_await _store.setLastChannel(_profileKey, id);
    co_await _store.addRecent(_profileKey, id);

    PlayRequest request;
    request.client = _client;
    // A favourite is played within its row, a recent card within the whole visible list, so the
    // player gets more than the recent channels to switch between.
    request.channels = favorites ? row : _rows.visible;
    request.all = _rows.visible;
    request.index = 0;
    // The card's index fits only the row, so the place is looked up by id: recent card 0 may be
    // entry 40 of the visible list, separators counted. With no match the index stays 0.
    for (qsizetype i = 0; i < request.channels.size(); ++i) {
        if (request.channels.at(i).streamId == id) {
            request.index = int(i);
            break;
        }
    }
    request.groups = groups();
    request.group = favorites ? QStringLiteral("fav") : QStringLiteral("*");
    request.profileKey = _profileKey;
    request.navHome = true;
    const std::optional<PlayResult> result = co_await _router.showPlayer(request, tasks().token());
    if (result) {
        co_await _store.setLastChannel(_profileKey, result->channelId);
        co_await _store.setLastGroup(_profileKey, result->group);
        co_await _store.addRecent(_profileKey, result->channelId);
    }
    // The recently watched row now starts with the channel watched last.
    co_await rebuild();
    if (result && !result->action.isEmpty())
        emit action(result->action);
}
