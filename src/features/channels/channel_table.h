#pragma once

#include "provider/catalogue.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <QCoroTask>

#include <memory>
#include <span>
#include <vector>

class QThreadPool;
namespace qz {
class Services;
}

// One provider channel list as every channel list on screen reads it: the
// channels themselves (shared with the client's cached list, never copied),
// and, made once when the table is made, each row's title ("num  name", or
// a separator's heading in capitals) and search key (the name in lower
// case). Titles and keys live in two long strings, so a table of 200 000
// channels costs a few megabytes beside the list, and a search walks
// contiguous memory.
//
// A table never changes once made and may be read from any thread. Making
// one is linear in the list and meant for a worker thread (ChannelTables).
class ChannelTable
{
public:
    explicit ChannelTable(QList<LiveChannel> channels);

    int size() const { return int(_channels.size()); }
    const QList<LiveChannel> &channels() const { return _channels; }
    const LiveChannel &at(int i) const { return _channels.at(i); }
    qint64 streamId(int i) const { return _ids[size_t(i)]; }
    bool separator(int i) const { return _channels.at(i).separator; }

    // "12  Name" for a channel, the heading in capitals for a separator.
    QStringView title(int i) const { return slice(_titles, _titleAt, i); }
    // The name in lower case (the search compares against it).
    QStringView key(int i) const { return slice(_keys, _keyAt, i); }

    // The categories of the list: each row's category as a small number, and
    // the id of each number (an uncategorised channel has the id "").
    int categoryOf(int i) const { return _catOf[size_t(i)]; }
    const QStringList &categoryIds() const { return _catIds; }
    // The number of a category id, -1 when no row has it.
    int categoryNumber(const QString &id) const;

    // The rows that hold this stream id, in list order (usually one).
    std::vector<int> rowsOf(qint64 streamId) const;

    // The channels of these rows, in this order.
    QList<LiveChannel> pick(std::span<const int> rows) const;

private:
    static QStringView slice(const QString &all, const std::vector<qint32> &at, int i)
    {
        const qint32 from = at[size_t(i)];
        return QStringView(all).mid(from, at[size_t(i) + 1] - from);
    }

    QList<LiveChannel> _channels;
    std::vector<qint64> _ids;
    QString _titles;
    std::vector<qint32> _titleAt; // size + 1 offsets into _titles
    QString _keys;
    std::vector<qint32> _keyAt;
    QStringList _catIds;
    std::vector<int> _catOf;
    std::vector<int> _byId; // rows sorted by stream id (stable)
};

using ChannelTablePtr = std::shared_ptr<const ChannelTable>;

// The tables of the lists in use (services.get<ChannelTables>()). The
// client's shared channel list is handed to the live browser, the home tab
// and the player at once; they all get the one table of that list, made on
// a worker thread the first time it is asked for.
class ChannelTables : public QObject
{
    Q_OBJECT
public:
    explicit ChannelTables(qz::Services &services, QObject *parent = nullptr);
    ~ChannelTables() override;

    // The table of this very list (the same data, not an equal copy).
    QCoro::Task<ChannelTablePtr> tableOf(QList<LiveChannel> list);
    // Tables made so far (tests: one per list, however many ask).
    int made() const { return _made; }

    // The worker threads of channel lists: tables, ordering and filtering.
    static QThreadPool *pool();

private:
    struct Entry;
    std::vector<std::shared_ptr<Entry>> _entries;
    int _made = 0;
};
