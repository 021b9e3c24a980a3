/*
 * Maps the rows a view asks for to rows of the shared table and answers each role from there, with
 * favourite marks and on-air titles laid over it. New rows come straight through setRows(), or
 * through setQuery(), runQuery() and finishQuery(); both ways end in apply() and then applied().
 * Both raise _generation, so a result that was overtaken can be told apart. Marks and titles are
 * keyed by stream id and so outlive a change of rows; placesOf() finds the rows they touch.
 */
#include "features/channels/channel_model.h"

ChannelListModel::ChannelListModel(QObject *parent) : QAbstractListModel(parent) {}

ChannelListModel::~ChannelListModel() = default;

int ChannelListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : _rows.size();
}

QVariant ChannelListModel::data(const QModelIndex &index, int role) const
{
    // An index that passes has a row below rowCount(), and apply() keeps no rows without a table,
    // so _table needs no check below.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int r = _rows.rows[size_t(index.row())];
    const LiveChannel &c = _table->at(r);
    switch (role) {
    case Qt::DisplayRole:
    case TitleRole: return _table->title(r).toString();
    case StreamIdRole: return c.streamId;
    case NumRole: return c.num;
    case NameRole: return c.name;
    case IconRole: return c.icon;
    case CategoryRole: return c.categoryId;
    case SeparatorRole: return c.separator;
    case RadioRole: return c.radio;
    case FavouriteRole: return _favourites.contains(c.streamId);
    case NowRole: {
        const auto it = _now.constFind(c.streamId);
        if (it != _now.cend())
            return *it;
        if (_asksNow && !c.separator && !_wanted.contains(c.streamId)) {
            // Marked before the signal is queued, so reading the row again in the meantime does
            // not ask twice.
            _wanted.insert(c.streamId);
            // Told from the event loop: the view is in the middle of making the row.
            QMetaObject::invokeMethod(
                const_cast<ChannelListModel *>(this), [this, id = c.streamId] { emit const_cast<ChannelListModel *>(this)->nowWanted(id); },
                Qt::QueuedConnection);
        }
        return QString();
    }
    default: return {};
    }
}

QHash<int, QByteArray> ChannelListModel::roleNames() const
{
    return {
        {StreamIdRole, "streamId"}, {NumRole, "num"},           {NameRole, "name"},
        {TitleRole, "title"},       {IconRole, "icon"},         {CategoryRole, "categoryId"},
        {SeparatorRole, "separator"}, {RadioRole, "radio"},     {FavouriteRole, "favourite"},
        {NowRole, "now"},
    };
}

void ChannelListModel::setBusy(bool on)
{
    if (on == _busy)
        return;
    _busy = on;
    emit busyChanged();
}

void ChannelListModel::apply(ChannelTablePtr table, ChannelRows rows)
{
    const int before = _rows.size();
    beginResetModel();
    _table = std::move(table);
    // Rows are numbers into this very table, so both change inside one reset, and without a table
    // the rows are dropped.
    _rows = _table ? std::move(rows) : ChannelRows{};
    endResetModel();
    if (before != _rows.size())
        emit countChanged();
}

void ChannelListModel::setRows(ChannelTablePtr table, ChannelRows rows)
{
    // The cancel ends a query still waiting for its worker; the new generation also drops a result
    // that runQuery() has already queued for the event loop, which the cancel cannot reach.
    _latest.cancel();
    ++_generation;
    setBusy(false);
    apply(std::move(table), std::move(rows));
    emit applied(_generation);
}

int ChannelListModel::setQuery(ChannelQuery query)
{
    const int generation = ++_generation;
    setBusy(true);
    // A Job runs at once until it first suspends, so the flag covers just the part of runQuery()
    // that runs inside this call.
    _starting = true;
    runQuery(std::move(query), generation);
    _starting = false;
    return generation;
}

qz::Job<> ChannelListModel::runQuery(ChannelQuery query, int generation)
{
    const qz::StopToken stop = _latest.next(tasks().token());
    // Taken before the query is moved to the worker, because the rows must be shown with the table
    // they were worked out from.
    ChannelTablePtr table = query.table;
    ChannelRows rows = co_await qz::until(stop, ChannelQuery::runOffThread(std::move(query)));
    if (_starting) {
        // The worker was done before setQuery() returned: the caller hears of
        // the result from the event loop, after it learnt the generation.
        QMetaObject::invokeMethod(
            this, [this, generation, table, rows = std::move(rows)]() mutable { finishQuery(generation, table, std::move(rows)); },
            Qt::QueuedConnection);
        co_return;
    }
    finishQuery(generation, std::move(table), std::move(rows));
}

void ChannelListModel::finishQuery(int generation, ChannelTablePtr table, ChannelRows rows)
{
    // A later query (or rows set directly) overtook this one.
    if (generation != _generation)
        return;
    // An overtaken result has returned above and leaves busy on: if query 5 ends after query 6
    // began, 6 still clears it.
    setBusy(false);
    apply(std::move(table), std::move(rows));
    emit applied(generation);
}

const LiveChannel &ChannelListModel::channelAt(int row) const
{
    // There is no range check here: the row must lie within the list, as isSeparator() and
    // channelRowFrom() make sure first.
    return _table->at(_rows.rows[size_t(row)]);
}

QList<LiveChannel> ChannelListModel::channels() const
{
    return _table ? _table->pick(_rows.rows) : QList<LiveChannel>();
}

std::vector<int> ChannelListModel::placesOf(qint64 streamId) const
{
    std::vector<int> out;
    if (!_table)
        return out;
    for (int r : _table->rowsOf(streamId)) {
        const int p = _rows.place(r);
        if (p >= 0)
            out.push_back(p);
    }
    // The list may order rows unlike the table: table rows 3 and 9 shown at places 7 and 2 give 2,
    // 7, and rowOf() relies on the smallest coming first.
    std::sort(out.begin(), out.end());
    return out;
}

int ChannelListModel::rowOf(qint64 streamId) const
{
    const std::vector<int> p = placesOf(streamId);
    return p.empty() ? -1 : p.front();
}

bool ChannelListModel::isSeparator(int row) const
{
    return row >= 0 && row < _rows.size() && channelAt(row).separator;
}

int ChannelListModel::channelRowFrom(int row, int step) const
{
    // Any step counts as one row in its direction, and 0 as forward. The search begins at the row
    // itself, so a start outside the list gives -1.
    step = step < 0 ? -1 : 1;
    for (int r = row; r >= 0 && r < _rows.size(); r += step) {
        if (!channelAt(r).separator)
            return r;
    }
    return -1;
}

void ChannelListModel::announce(const std::vector<int> &places, int role)
{
    for (int p : places) {
        const QModelIndex i = index(p);
        emit dataChanged(i, i, {role});
    }
}

void ChannelListModel::setFavourites(const QSet<qint64> &ids)
{
    // Only the ids whose mark changes touch rows.
    QSet<qint64> changed = ids;
    // Leaves the ids found in just one of the two sets: old 1, 2 and new 2, 3 unite to 1, 2, 3,
    // and dropping 2 leaves 1 and 3.
    changed.unite(_favourites);
    for (qint64 id : ids) {
        if (_favourites.contains(id))
            changed.remove(id);
    }
    // Replaced before announcing, since a view may read the role again while dataChanged is being
    // emitted.
    _favourites = ids;
    for (qint64 id : std::as_const(changed))
        announce(placesOf(id), FavouriteRole);
}

void ChannelListModel::setNow(qint64 streamId, const QString &title)
{
    const auto it = _now.constFind(streamId);
    if (it != _now.cend() && *it == title)
        return;
    // An empty title is stored as well; data() then finds an entry and does not ask for this id.
    _now.insert(streamId, title);
    _wanted.insert(streamId);
    announce(placesOf(streamId), NowRole);
}
