#pragma once

#include "features/channels/channel_table.h"

#include <QList>
#include <QSet>
#include <QString>

#include <QCoroTask>

#include <memory>
#include <vector>

// The rows of a table that one list shows, in the order shown, with the way
// back from a table row to its place in the list.
struct ChannelRows {
    std::vector<int> rows;   // table rows, in the order shown
    // For a long list: position of each table row in `rows`, -1 when it is
    // not shown. Empty for a short list, which is searched instead.
    std::vector<int> placeOf;

    // Made for a table of `tableSize` rows.
    static ChannelRows of(std::vector<int> rows, int tableSize);
    // The place of a table row in the list, -1 when it is not shown.
    int place(int tableRow) const;
    int size() const { return int(rows.size()); }
};

// Which channels a list shows, worked out on a worker thread. From `base`
// (table rows in the list's order; every row of the table when empty) it
// keeps the rows that pass all of:
//  - the category is not one of `hidden` (locked categories);
//  - the group: "*" every channel, "fav" the stream ids in `favourites`,
//    any other text the channels of that category id;
//  - `search` (already trimmed and in lower case) is empty or occurs in the
//    channel's lower-case name.
// Separators are rows like any other: they pass or not by the same rules.
struct ChannelQuery {
    ChannelTablePtr table;
    std::shared_ptr<const std::vector<int>> base;
    QSet<QString> hidden;
    QString group = QStringLiteral("*");
    QSet<qint64> favourites;
    QString search;

    // Runs here, on any thread.
    ChannelRows run() const;
    // Runs on a worker thread; the rows come back to the caller's thread.
    static QCoro::Task<ChannelRows> runOffThread(ChannelQuery query);
};

// A provider's list ordered for one live section: the rows whose radio flag
// is `radio`, ordered by the position of their category in `categories`
// (stable; channels of other categories last, in list order), and the
// categories that hold at least one of them, in server order.
struct SectionLists {
    ChannelTablePtr table;
    std::shared_ptr<const std::vector<int>> ordered;
    QList<Category> categories;

    static SectionLists make(ChannelTablePtr table, const QList<Category> &categories, bool radio);
    static QCoro::Task<SectionLists> makeOffThread(ChannelTablePtr table, QList<Category> categories, bool radio);
};
