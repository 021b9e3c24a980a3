/*
 * Works out which rows of a channel table a list shows and in what order, as row numbers, so no
 * channel is copied. ChannelQuery::run() filters a given base order or the whole table, while
 * SectionLists::make() sorts rows by category rank and picks the categories in use.
 * ChannelRows::of() adds the way back from table row to list place that place() reads. The two
 * OffThread functions run the same work on the ChannelTables pool and await its future.
 */
#include "features/channels/channel_query.h"

#include <QFuture>
#include <QHash>
#include <QStringMatcher>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>
#include <numeric>

namespace {
// Lists up to this long are searched row by row instead of keeping a map.
constexpr size_t shortList = 64;
} // namespace

ChannelRows ChannelRows::of(std::vector<int> rows, int tableSize)
{
    ChannelRows out;
    out.rows = std::move(rows);
    if (out.rows.size() > shortList) {
        // The reverse of rows, -1 where a table row is not shown: if rows begins 7, 3, then
        // placeOf[7] is 0 and placeOf[3] is 1. Every row must be below tableSize.
        out.placeOf.assign(size_t(tableSize), -1);
        for (size_t i = 0; i < out.rows.size(); ++i)
            out.placeOf[size_t(out.rows[i])] = int(i);
    }
    return out;
}

int ChannelRows::place(int tableRow) const
{
    // An empty map marks a short list, which is searched directly; both ways give -1 for a row not
    // shown.
    if (!placeOf.empty())
        return tableRow >= 0 && size_t(tableRow) < placeOf.size() ? placeOf[size_t(tableRow)] : -1;
    const auto it = std::find(rows.begin(), rows.end(), tableRow);
    return it == rows.end() ? -1 : int(it - rows.begin());
}

ChannelRows ChannelQuery::run() const
{
    if (!table)
        return {};
    const ChannelTable &t = *table;
    std::vector<int> all;
    // Filtering below just skips rows, so the result keeps the order of the base, or table order
    // without one.
    const std::vector<int> *from = base.get();
    if (!from) {
        all.resize(size_t(t.size()));
        std::iota(all.begin(), all.end(), 0);
        from = &all;
    }

    // Categories by their numbers in the table, so that a row costs no
    // string comparison.
    const QStringList &ids = t.categoryIds();
    std::vector<char> hiddenCat(size_t(ids.size()), 0);
    bool anyHidden = false;
    for (const QString &h : hidden) {
        const int n = t.categoryNumber(h);
        // A hidden id the table does not know is ignored and leaves the unfiltered shortcut below
        // open.
        if (n >= 0) {
            hiddenCat[size_t(n)] = 1;
            anyHidden = true;
        }
    }
    const bool all_ = group == QLatin1String("*");
    const bool fav = group == QLatin1String("fav");
    const int groupCat = all_ || fav ? -1 : t.categoryNumber(group);
    // An unknown group has to end here: its negative number would read as "no category filter" in
    // the loop and let every category through.
    if (!all_ && !fav && groupCat < 0)
        return ChannelRows::of({}, t.size());
    if (fav && favourites.isEmpty())
        return ChannelRows::of({}, t.size());
    // The matcher is case-sensitive by default, so the search text must be in the same letter case
    // as the table's keys.
    const QStringMatcher matcher(search);
    const bool searching = !search.isEmpty();

    std::vector<int> out;
    if (!anyHidden && all_ && !searching) {
        out = *from;
    } else {
        out.reserve(searching ? 1024 : from->size());
        // Hidden categories stay out even when the group names one or a favourite lies in it. The
        // text search comes last, so it runs just on rows that passed the other tests.
        for (int r : *from) {
            const int cat = t.categoryOf(r);
            if (anyHidden && hiddenCat[size_t(cat)])
                continue;
            if (groupCat >= 0 && cat != groupCat)
                continue;
            if (fav && !favourites.contains(t.streamId(r)))
                continue;
            if (searching && matcher.indexIn(t.key(r)) < 0)
                continue;
            out.push_back(r);
        }
    }
    return ChannelRows::of(std::move(out), t.size());
}

QCoro::Task<ChannelRows> ChannelQuery::runOffThread(ChannelQuery query)
{
    // The worker owns the moved query, so it can finish even when nobody waits for the result any
    // more.
    QFuture<ChannelRows> future = QtConcurrent::run(ChannelTables::pool(), [q = std::move(query)] { return q.run(); });
    co_return co_await future;
}

SectionLists SectionLists::make(ChannelTablePtr table, const QList<Category> &categories, bool radio)
{
    SectionLists out;
    out.table = table;
    if (!table) {
        // Even without a table, ordered points to a vector, an empty one.
        out.ordered = std::make_shared<const std::vector<int>>();
        return out;
    }
    const ChannelTable &t = *table;
    // The rank of a category id is its last position in the category list;
    // other ids come after every listed one.
    constexpr int unlisted = 1 << 30;
    QHash<QString, int> rankOfId;
    for (int i = 0; i < categories.size(); ++i)
        rankOfId.insert(categories.at(i).id, i);
    const QStringList &ids = t.categoryIds();
    std::vector<int> rankOfCat(size_t(ids.size()), unlisted);
    for (int c = 0; c < ids.size(); ++c)
        rankOfCat[size_t(c)] = rankOfId.value(ids.at(c), unlisted);

    std::vector<int> kept;
    kept.reserve(size_t(t.size()));
    std::vector<char> used(size_t(ids.size()), 0);
    for (int r = 0; r < t.size(); ++r) {
        if (t.at(r).radio != radio)
            continue;
        kept.push_back(r);
        used[size_t(t.categoryOf(r))] = 1;
    }
    // Stable, so rows of equal rank keep table order. With categories A, B listed and table rows 0
    // to 3 in B, A, X, B, the ranks are 1, 0, unlisted, 1 and the order becomes 1, 0, 3, 2.
    std::stable_sort(kept.begin(), kept.end(),
                     [&](int a, int b) { return rankOfCat[size_t(t.categoryOf(a))] < rankOfCat[size_t(t.categoryOf(b))]; });
    out.ordered = std::make_shared<const std::vector<int>>(std::move(kept));

    for (const Category &c : categories) {
        const int n = t.categoryNumber(c.id);
        // A category whose channels are all of the other kind, radio or not, has no kept row and
        // is left out.
        if (n >= 0 && used[size_t(n)])
            out.categories << c;
    }
    return out;
}

QCoro::Task<SectionLists> SectionLists::makeOffThread(ChannelTablePtr table, QList<Category> categories, bool radio)
{
    QFuture<SectionLists> future = QtConcurrent::run(ChannelTables::pool(), [table, categories, radio] {
        return make(table, categories, radio);
    });
    co_return co_await future;
}
