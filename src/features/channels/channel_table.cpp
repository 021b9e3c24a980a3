/*
 * Turns a provider's channel list into an immutable, searchable table on a worker thread and
 * shares one table among callers who hold the same list. The ChannelTable constructor does the
 * costly work once; afterwards lookups only read offsets and a sorted index. ChannelTables
 * recognises a list by data address and size, holds its tables weakly, and lets callers who arrive
 * during the making wait on the same future. Nothing locks its entries, so calls to tableOf()
 * belong on one thread.
 */
#include "features/channels/channel_table.h"

#include "core/services.h"

#include <QFuture>
#include <QHash>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <numeric>

ChannelTable::ChannelTable(QList<LiveChannel> channels) : _channels(std::move(channels))
{
    const size_t n = size_t(_channels.size());
    _ids.reserve(n);
    // One offset more than there are rows: the closing one gives the last row its end. Channels 12
    // "News" and 13 "Kids" make "12  News13  Kids" with offsets 0, 8 and 16.
    _titleAt.reserve(n + 1);
    _keyAt.reserve(n + 1);
    _catOf.reserve(n);
    qsizetype names = 0;
    for (const LiveChannel &c : std::as_const(_channels))
        names += c.name.size();
    _titles.reserve(names + qsizetype(n) * 8);
    _keys.reserve(names);

    QHash<QString, int> catNumbers;
    for (const LiveChannel &c : std::as_const(_channels)) {
        _ids.push_back(c.streamId);
        _titleAt.push_back(qint32(_titles.size()));
        if (c.separator) {
            _titles += c.label().toUpper();
        } else {
            _titles += QString::number(c.num);
            _titles += QLatin1String("  ");
            _titles += c.name;
        }
        _keyAt.push_back(qint32(_keys.size()));
        _keys += c.name.toLower();

        // Categories are numbered by first appearance: ids "5", "2", "5" give rows 0, 1, 0.
        auto it = catNumbers.constFind(c.categoryId);
        if (it == catNumbers.cend()) {
            it = catNumbers.insert(c.categoryId, int(_catIds.size()));
            _catIds << c.categoryId;
        }
        _catOf.push_back(*it);
    }
    _titleAt.push_back(qint32(_titles.size()));
    _keyAt.push_back(qint32(_keys.size()));

    _byId.resize(n);
    std::iota(_byId.begin(), _byId.end(), 0);
    // The sort must be stable: rowsOf() relies on rows with equal ids staying in list order.
    std::stable_sort(_byId.begin(), _byId.end(), [this](int a, int b) { return _ids[size_t(a)] < _ids[size_t(b)]; });
}

int ChannelTable::categoryNumber(const QString &id) const
{
    return int(_catIds.indexOf(id));
}

std::vector<int> ChannelTable::rowsOf(qint64 streamId) const
{
    // With ids 7, 3, 7 the index is 1, 0, 2, and looking up 7 yields rows 0 and 2; an unknown id
    // yields an empty vector. The type tells the two apart: int is a row, qint64 an id.
    const auto [from, to] = std::equal_range(_byId.begin(), _byId.end(), streamId, [this](auto a, auto b) {
        // Mixed comparisons: a row against an id, either way round.
        const auto idOf = [this](auto x) -> qint64 {
            if constexpr (std::is_same_v<decltype(x), int>)
                return _ids[size_t(x)];
            else
                return x;
        };
        return idOf(a) < idOf(b);
    });
    return std::vector<int>(from, to);
}

QList<LiveChannel> ChannelTable::pick(std::span<const int> rows) const
{
    QList<LiveChannel> out;
    out.reserve(qsizetype(rows.size()));
    for (int r : rows)
        out << _channels.at(r);
    return out;
}

// A living table keeps its list, so the address in `data` cannot be reused by another list
// meanwhile.
struct ChannelTables::Entry {
    const void *data = nullptr;
    qsizetype size = 0;
    std::weak_ptr<const ChannelTable> table;
    std::optional<QFuture<ChannelTablePtr>> pending;
};

ChannelTables::ChannelTables(qz::Services &, QObject *parent) : QObject(parent) {}

ChannelTables::~ChannelTables() = default;

QThreadPool *ChannelTables::pool()
{
    static QThreadPool *p = [] {
        auto *tp = new QThreadPool;
        // At least two threads: 8 cores give 4, a single core still 2.
        tp->setMaxThreadCount(std::max(2, QThread::idealThreadCount() / 2));
        tp->setExpiryTimeout(30000);
        return tp;
    }();
    return p;
}

QCoro::Task<ChannelTablePtr> ChannelTables::tableOf(QList<LiveChannel> list)
{
    const void *data = list.constData();
    const qsizetype size = list.size();
    // Tables nobody holds any more make room.
    std::erase_if(_entries, [](const std::shared_ptr<Entry> &e) { return !e->pending && e->table.expired(); });
    std::shared_ptr<Entry> entry;
    for (const auto &e : _entries) {
        if (e->data == data && e->size == size)
            entry = e;
    }
    if (entry) {
        if (ChannelTablePtr t = entry->table.lock())
            co_return t;
    } else {
        entry = std::make_shared<Entry>();
        entry->data = data;
        entry->size = size;
        _entries.push_back(entry);
    }
    if (!entry->pending) {
        ++_made;
        entry->pending = QtConcurrent::run(pool(), [list = std::move(list)]() mutable -> ChannelTablePtr {
            return std::make_shared<const ChannelTable>(std::move(list));
        });
    }
    // A copy, because another waiter may reset `pending` before this one resumes.
    QFuture<ChannelTablePtr> future = *entry->pending;
    ChannelTablePtr table = co_await future;
    // The first waiter to resume stores the table; later ones find `pending` already cleared.
    if (entry->pending) {
        entry->table = table;
        entry->pending.reset();
    }
    co_return table;
}
