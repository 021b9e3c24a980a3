/*
 * Runs a live section, television or radio: loads its lists, filters them by group, lock and
 * search, and plays channels from it. start() waits for a client and a profile, then runLoad()
 * fills _lists and calls rebuild(), the one place that turns the current selection into a query
 * for the model. The model answers through onApplied(), which works out focus and scroll. A
 * television rebuild may also open the player through autostartStep(). After the player closes,
 * playRows() stores what was watched and rebuilds again. On-air titles are fetched separately
 * through a small queue.
 */
#include "features/live/live_tab.h"

#include "core/diag.h"
#include "core/i18n.h"
#include "core/services.h"
#include "core/store.h"
#include "features/channels/channel_table.h"
#include "features/home/home_nav.h"
#include "features/live/screens.h"
#include "features/parental/pin.h"
#include "features/player/player_router.h"
#include "provider/xtream_client.h"
#include "ui/navigator.h"

#include <QFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

LiveTabState::LiveTabState(QObject *parent) : LiveTabState(qz::Services::current(), parent) {}

LiveTabState::LiveTabState(qz::Services &services, QObject *parent)
    : QObject(parent)
    , _services(services)
    , _store(services.store())
    , _nav(services.get<Navigator>())
    , _pin(services.get<Pin>())
    , _home(services.get<HomeNav>())
    , _router(services.get<PlayerRouter>())
    , _load(this)
    , _groups(this)
    , _model(this)
    , _coverTimer(this)
{
    _model.setAsksNow(true);
    _coverTimer.setSingleShot(true);
    connect(&_coverTimer, &QzTimer::timeout, this, [this] { _home.setPlayerCover(HomeNav::NoCover); });
    connect(&_model, &ChannelListModel::applied, this, &LiveTabState::onApplied);
    connect(&_model, &ChannelListModel::nowWanted, this, &LiveTabState::nowWanted);
    // A category opened by its PIN (here or in another screen) shows its channels.
    connect(&_pin, &Pin::opened, this, [this] { rebuild(true); });
    // The home screen asks to return to the player while this tab is shown.
    connect(&_home, &HomeNav::reopenPlayerChanged, this, [this] {
        // autostartStep() clears this flag again, and only a set flag may cause a rebuild.
        if (_home.reopenPlayer())
            rebuild(true);
    });
}

LiveTabState::~LiveTabState() = default;

QObject *LiveTabState::clientObject() const
{
    return _client;
}

void LiveTabState::setClientObject(QObject *client)
{
    setClient(qobject_cast<XtreamClient *>(client));
}

void LiveTabState::setClient(XtreamClient *client)
{
    if (client == _client)
        return;
    _client = client;
    emit configChanged();
    // QML sets the properties one by one, so before completion a start could run while the radio
    // flag is not set yet.
    if (_complete)
        start();
}

void LiveTabState::setProfileKey(const QString &key)
{
    if (key == _profileKey)
        return;
    _profileKey = key;
    emit configChanged();
    if (_complete)
        start();
}

void LiveTabState::setRadio(bool radio)
{
    if (radio == _radio)
        return;
    _radio = radio;
    emit configChanged();
}

QString LiveTabState::sectionKey() const
{
    // Keeps the last channel and group of radio apart from those of television: profile "p1" gives
    // "p1#radio". Favourites and recents use the plain profile key.
    return _radio ? _profileKey + QStringLiteral("#radio") : _profileKey;
}

void LiveTabState::componentComplete()
{
    _complete = true;
    start();
}

void LiveTabState::useMessagesOf(QQuickItem *item)
{
    _messages = QzMessages::of(item);
}

void LiveTabState::start()
{
    // The first call that finds both a client and a profile gets through; earlier ones return and
    // a later setter calls again.
    if (_started || !_client || _profileKey.isEmpty())
        return;
    _started = true;
    if (!_radio) {
        // The automatic start, or a return to the player, will open the
        // player: the home screen stays covered meanwhile (at most 20 s).
        const bool returning = _home.reopenPlayer();
        const bool autostart = !_home.autostartDone() && _store.autostart();
        if (_store.lastChannel(_profileKey) && (returning || autostart)) {
            _home.setPlayerCover(returning ? HomeNav::BlackCover : HomeNav::SplashCover);
            _coverTimer.start(coverMs);
        }
    }
    _load.setRetryAction([this] { runLoad(); });
    runLoad();
    askTimeZone();
}

qz::Job<> LiveTabState::runLoad()
{
    const qz::StopToken stop = _loading.next(tasks().token());
    _load.begin();
    XtreamClient *client = _client;
    try {
        if (!client)
            throw XtreamError::net(QStringLiteral("no client"));
        client->ensurePin();
        // Both requests at once; the channel list is usually the one the home
        // screen asked for a moment ago.
        QCoro::Task<QList<Category>> categories = client->liveCategories();
        QCoro::Task<QList<LiveChannel>> channels = client->liveAll(_loadedOnce);
        const QList<Category> cats = co_await qz::until(stop, std::move(categories));
        const QList<LiveChannel> all = co_await qz::until(stop, std::move(channels));
        _loadedOnce = true;
        ChannelTablePtr table = co_await qz::until(stop, _services.get<ChannelTables>().tableOf(all));
        _lists = co_await qz::until(stop, SectionLists::makeOffThread(table, cats, _radio));
    } catch (const XtreamError &e) {
        Diag::add(QStringLiteral("live load ") + XtreamClient::mask(e.text()));
        _load.fail(e.kind());
        // No rebuild follows a failure, so the cover is lifted here; otherwise it would hide the
        // error until the timer ends.
        _home.setPlayerCover(HomeNav::NoCover);
        co_return;
    }
    _loaded = true;
    _load.finish(true);
    readFavourites();
    rebuild();
}

qz::Job<> LiveTabState::askTimeZone()
{
    if (!_client)
        co_return;
    try {
        const QString tz = co_await _client->serverTz();
        if (!tz.isEmpty())
            _store.setTz(_profileKey, tz);
    } catch (const std::exception &) {
        // The zone is for information only.
    }
}

void LiveTabState::readFavourites()
{
    const QList<qint64> ids = _store.favorites(_profileKey);
    _favourites = QSet<qint64>(ids.cbegin(), ids.cend());
    _model.setFavourites(_favourites);
}

QSet<QString> LiveTabState::lockedNow() const
{
    return _pin.lockedIds(_lists.categories);
}

QString LiveTabState::groupOf(const QString &id) const
{
    // Tells whether the shown group list has the id, so it needs showGroups() to have run; an
    // unknown id gives an empty string.
    return _groups.indexOf(id) >= 0 ? id : QString();
}

void LiveTabState::selectGroup(const QString &id)
{
    if (id == _selected)
        return;
    _selected = id;
    emit selectedGroupChanged();
}

void LiveTabState::showGroups(const QSet<QString> &locked)
{
    const QList<ChannelGroup> groups = channelGroups(_lists.categories, _services.texts().t(QStringLiteral("all")),
                                                     QStringLiteral("★ ") + _services.texts().t(QStringLiteral("favorites")));
    _groups.set(groups, locked, _selected);
}

void LiveTabState::rebuild(bool keepPlace)
{
    if (!_loaded)
        return;
    const QSet<QString> locked = lockedNow();
    // Before autostartStep(), which asks the PIN about a category by its bare id.
    _pin.registerCategories(_lists.categories);
    if (locked.contains(_selected))
        selectGroup(QStringLiteral("*"));
    // autostartStep() checks the last group against this list, so it is filled first.
    showGroups(locked);
    autostartStep();
    // Set again because autostartStep() may have selected another group.
    _groups.set(_groups.groups(), locked, _selected);

    ChannelQuery q;
    q.table = _lists.table;
    q.base = _lists.ordered;
    q.hidden = locked;
    q.group = _selected;
    q.favourites = _favourites;
    q.search = _search;
    // These two are read in onApplied(), when the query's result is in. A place can be kept only
    // once a list has been shown.
    _placeFirst = !_shownOnce;
    _keepPlace = keepPlace && _shownOnce;
    _shownGeneration = _model.setQuery(std::move(q));
}

void LiveTabState::onApplied(int generation)
{
    // The result of an older query; the placing flags already belong to a newer one.
    if (generation != _shownGeneration)
        return;
    const bool first = _placeFirst;
    if (_keepPlace) {
        _focusRow = -1;
        _scrollY = -1;
    } else {
        // The list starts two rows above the last channel of the section, which
        // takes the focus; without it, at the top on the first channel.
        const std::optional<qint64> lastHere = _store.lastChannel(sectionKey());
        const int c = lastHere ? _model.rowOf(*lastHere) : -1;
        if (c >= 0 && !_model.isSeparator(c)) {
            _focusRow = c;
            // Row 10 scrolls to 8 row heights, row 3 to 1, and rows 0 to 2 leave the list at the
            // top.
            _scrollY = c > 2 ? qreal(c - 2) * kRowHeight : 0;
        } else {
            _focusRow = _model.channelRowFrom(0, 1);
            _scrollY = 0;
        }
    }
    _placeFirst = false;
    _keepPlace = false;
    _shownOnce = true;
    emit listShown(first);
}

QString LiveTabState::emptyText() const
{
    // No text before the first list, so the view does not call a list empty while it is loading.
    if (!_shownOnce || _model.count() > 0)
        return {};
    return _services.texts().t(_selected == QLatin1String("fav") ? QStringLiteral("fav_hint") : QStringLiteral("empty"));
}

// --- Groups and search ------------------------------------------------------

void LiveTabState::chooseGroup(int index)
{
    const QString id = _groups.idAt(index);
    if (id.isEmpty())
        return;
    // Checked before the equal test, so a locked group asks for the PIN even when it is the
    // selected one.
    if (lockedNow().contains(id)) {
        unlockThenChoose(id);
        return;
    }
    if (id == _selected)
        return;
    selectGroup(id);
    rebuild();
}

void LiveTabState::focusGroup(int index)
{
    const QString id = _groups.idAt(index);
    // Moving the focus never opens the PIN dialog: a locked group is passed over and the list
    // stays as it is.
    if (id.isEmpty() || id == _selected || lockedNow().contains(id))
        return;
    selectGroup(id);
    rebuild();
}

qz::Job<> LiveTabState::unlockThenChoose(QString id)
{
    Category category;
    for (const Category &c : std::as_const(_lists.categories)) {
        if (c.id == id)
            category = c;
    }
    const bool open = co_await _pin.unlock(_client, category, Pin::Asker{_messages, tasks().token()});
    if (!open)
        co_return;
    selectGroup(id);
    rebuild();
}

void LiveTabState::openSearch()
{
    searchDialog();
}

qz::Job<> LiveTabState::searchDialog()
{
    const std::optional<QVariant> text = co_await _nav.dialog(live::searchDialog, {{QStringLiteral("text"), _search}});
    // A dialog closed without a value keeps the search, while an empty text clears it.
    if (text)
        setSearchText(text->toString());
}

void LiveTabState::setSearchText(const QString &text)
{
    const QString s = text.trimmed().toLower();
    if (s == _search)
        return;
    _search = s;
    emit searchChanged();
    rebuild();
}

// --- The list ---------------------------------------------------------------

int LiveTabState::step(int row, int delta) const
{
    // Gives the row to move to, or -1 when there is none. With 8 rows and a page of 5 from row 5
    // the target is 10, so the last channel is taken; a single step from row 7 gives -1.
    const int n = _model.count();
    if (n == 0 || delta == 0)
        return n == 0 ? -1 : _model.channelRowFrom(std::clamp(row, 0, n - 1), 1);
    const int dir = delta > 0 ? 1 : -1;
    const int target = row + delta;
    if (target < 0 || target >= n) {
        // A page beyond the end lands on the last channel (or the first); a
        // single step there leaves the list.
        if (std::abs(delta) == 1)
            return -1;
        const int edge = dir > 0 ? _model.channelRowFrom(n - 1, -1) : _model.channelRowFrom(0, 1);
        return edge == row ? -1 : edge;
    }
    int r = _model.channelRowFrom(target, dir);
    // Only separators lie ahead of the target, so a page turns back to the nearest channel before
    // it; a single step does not and returns -1.
    if (r < 0 && std::abs(delta) > 1)
        r = _model.channelRowFrom(target, -dir);
    return r == row ? -1 : r;
}

void LiveTabState::toggleFavourite(int row)
{
    if (row < 0 || row >= _model.count() || _model.isSeparator(row))
        return;
    const qint64 id = _model.channelAt(row).streamId;
    _store.toggleFavorite(_profileKey, id);
    readFavourites();
    // Only the favourites group loses or gains a row; elsewhere the star changes.
    if (_selected == QLatin1String("fav"))
        rebuild(true);
}

void LiveTabState::play(int row)
{
    if (row < 0 || row >= _model.count() || _model.isSeparator(row))
        return;
    playRows(_model.tableRows(), row, false);
}

qz::Job<> LiveTabState::playRows(std::vector<int> rows, int index, bool fan)
{
    // A pointer of its own, since a reload may replace _lists while the worker copies.
    const ChannelTablePtr table = _lists.table;
    // rows holds table rows and index is a place in it: with rows 4, 7, 9 and index 1 the channel
    // is table row 7. The picked list keeps that order, so the same index serves the player. index
    // must be in range, which play() and autostartPlay() see to.
    const qint64 id = table->streamId(rows[size_t(index)]);
    _store.setLastChannel(sectionKey(), id);
    _store.setLastGroup(sectionKey(), _selected);
    _store.addRecent(_profileKey, id);

    // The lists for the player: the one shown and the whole section, made on a
    // worker (a copy of each record, the texts shared).
    struct Lists {
        QList<LiveChannel> shown;
        QList<LiveChannel> all;
    };
    QFuture<Lists> future = QtConcurrent::run(ChannelTables::pool(), [table, rows, ordered = _lists.ordered] {
        return Lists{table->pick(rows), table->pick(*ordered)};
    });
    Lists lists = co_await std::move(future);

    PlayRequest request;
    request.client = _client;
    request.channels = std::move(lists.shown);
    request.all = std::move(lists.all);
    request.index = index;
    request.group = _selected;
    request.groups = _groups.groups();
    request.profileKey = _profileKey;
    request.root = _store.autostart();
    request.openFan = fan;
    const std::optional<PlayResult> result = co_await _router.showPlayer(std::move(request), tasks().token());

    if (result) {
        _store.setLastChannel(sectionKey(), result->channelId);
        _store.setLastGroup(sectionKey(), result->group);
        _store.addRecent(_profileKey, result->channelId);
        if (!groupOf(result->group).isEmpty())
            selectGroup(result->group);
    }
    _home.setPlayerCover(HomeNav::NoCover);
    readFavourites();
    rebuild(true);
    if (result && !result->action.isEmpty())
        emit action(result->action);
}

// --- The automatic start ----------------------------------------------------

bool LiveTabState::autostartStep()
{
    // Radio leaves the home flags untouched, so they wait for the television tab.
    if (_radio)
        return false;
    if (_home.autostartDone() && !_home.reopenPlayer())
        return false;
    const bool returning = _home.reopenPlayer();
    const bool fan = _home.openWithMenu();
    // The flags are read above and cleared before anything is opened, so the rebuild after the
    // player closes does not open it again.
    _home.setAutostartDone();
    _home.setReopenPlayer(false);
    _home.setOpenWithMenu(false);

    const std::optional<qint64> last = _store.lastChannel(_profileKey);
    if (last && (_store.autostart() || returning)) {
        QString g = _store.lastGroup(_profileKey);
        // The stored group may be gone or locked by now; all channels take its place.
        if (groupOf(g).isEmpty() || _pin.lockedId(g))
            g = QStringLiteral("*");
        selectGroup(g);
        autostartPlay(g, *last, fan);
        return true;
    }
    // Nothing will open, so a cover put up in start() must go.
    _home.setPlayerCover(HomeNav::NoCover);
    return false;
}

qz::Job<> LiveTabState::autostartPlay(QString group, qint64 last, bool fan)
{
    // Every channel not in a locked category, narrowed to the group; the
    // search does not count here.
    ChannelQuery q;
    q.table = _lists.table;
    q.base = _lists.ordered;
    for (const QString &id : _lists.table->categoryIds()) {
        if (_pin.lockedId(id))
            q.hidden.insert(id);
    }
    q.group = group;
    q.favourites = _favourites;
    const ChannelRows list = co_await ChannelQuery::runOffThread(std::move(q));
    int p = -1;
    // A stream may stand in several rows. place() is negative for rows the query left out; of the
    // rest the first place wins, so places 12 and 5 give 5.
    for (int r : _lists.table->rowsOf(last)) {
        const int at = list.place(r);
        if (at >= 0 && (p < 0 || at < p))
            p = at;
    }
    // The last channel was filtered out, by a lock or by the group, so no player opens and the
    // cover goes.
    if (p < 0) {
        _home.setPlayerCover(HomeNav::NoCover);
        co_return;
    }
    // After the frame that shows the list: the player opens over it.
    QMetaObject::invokeMethod(
        this, [this, rows = list.rows, p, fan] { playRows(rows, p, fan); }, Qt::QueuedConnection);
}

// --- Programmes now on air ---------------------------------------------------

void LiveTabState::nowWanted(qint64 streamId)
{
    if (_asked.contains(streamId))
        return;
    _asked.insert(streamId);
    _nowQueue.push_back(streamId);
    pumpNow();
}

void LiveTabState::pumpNow()
{
    while (_nowRunning < nowAtOnce && !_nowQueue.empty()) {
        // Takes the newest wish first, so rows just scrolled into view do not wait for those
        // passed earlier: of 1, 2, 3 waiting, 3 goes next.
        const qint64 id = _nowQueue.back();
        _nowQueue.pop_back();
        askNow(id);
    }
}

qz::Job<> LiveTabState::askNow(qint64 streamId)
{
    if (!_client)
        co_return;
    // Raised before the request is awaited, so the loop in pumpNow() sees the slot as taken.
    ++_nowRunning;
    try {
        const QList<EpgItem> items = co_await _client->shortEpg(streamId, nowLimit);
        const auto now = std::find_if(items.cbegin(), items.cend(), [](const EpgItem &e) { return e.isNow(); });
        _model.setNow(streamId, now == items.cend() ? QString() : now->title);
    } catch (const std::exception &) {
        // The line stays empty and the channel is not asked again in this tab.
    }
    // Reached after success and failure alike; the freed slot then goes to the next waiting
    // channel.
    --_nowRunning;
    pumpNow();
}
