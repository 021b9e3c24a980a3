#pragma once

#include "core/tasks.h"
#include "features/channels/channel_query.h"

#include <QAbstractListModel>
#include <QHash>
#include <QQmlEngine>
#include <QSet>

// The rows of a channel list on screen: a table (shared, never copied) and
// the table rows one list shows. Views read typed roles; a row's delegate is
// made only while it is in view, so a list of 200 000 channels costs what its
// visible rows cost.
//
// setQuery() works the rows out on a worker thread; the result of a later
// query overtakes an earlier one still under way (a generation number drops
// it), so typing fast into a search box never shows an old result. The
// favourite marks and the titles now on air change single rows: only the rows
// they touch are announced as changed.
class ChannelListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screens that show channel lists")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    enum Role {
        StreamIdRole = Qt::UserRole + 1,
        NumRole,
        NameRole,
        TitleRole,      // "num  name"; a separator's heading in capitals
        IconRole,
        CategoryRole,
        SeparatorRole,
        RadioRole,
        FavouriteRole,
        NowRole,        // the programme now on air, "" while unknown
    };
    Q_ENUM(Role)

    explicit ChannelListModel(QObject *parent = nullptr);
    ~ChannelListModel() override;

    qz::TaskScope &tasks() { return _tasks; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return _rows.size(); }
    bool busy() const { return _busy; }

    // Shows these rows at once (a reset).
    void setRows(ChannelTablePtr table, ChannelRows rows);
    // Works the rows of the query out off the user-interface thread and shows
    // them, unless a later query or setRows() came first. Returns the query's
    // generation; applied(generation) tells when its rows are shown, always
    // from the event loop (never before this returns).
    int setQuery(ChannelQuery query);
    int generation() const { return _generation; }

    ChannelTablePtr table() const { return _table; }
    const std::vector<int> &tableRows() const { return _rows.rows; }
    const LiveChannel &channelAt(int row) const;
    // The channels shown, in order (what a player is handed).
    QList<LiveChannel> channels() const;
    // The first row showing the stream id, -1 when none does.
    Q_INVOKABLE int rowOf(qint64 streamId) const;
    Q_INVOKABLE bool isSeparator(int row) const;
    // The nearest row at or after `row` (step > 0) or at or before it
    // (step < 0) that is not a separator, -1 when there is none.
    Q_INVOKABLE int channelRowFrom(int row, int step) const;

    // Favourite stream ids: rows whose mark changes are announced.
    void setFavourites(const QSet<qint64> &ids);
    const QSet<qint64> &favourites() const { return _favourites; }
    // The programme now on air of a stream id: its rows are announced.
    void setNow(qint64 streamId, const QString &title);
    bool hasNow(qint64 streamId) const { return _now.contains(streamId); }
    // With asking on, the first time a row's programme is read (its row is
    // drawn), nowWanted(streamId) is emitted once for that stream id.
    void setAsksNow(bool on) { _asksNow = on; }

signals:
    void countChanged();
    void busyChanged();
    void applied(int generation);
    void nowWanted(qint64 streamId);

private:
    qz::Job<> runQuery(ChannelQuery query, int generation);
    void finishQuery(int generation, ChannelTablePtr table, ChannelRows rows);
    void apply(ChannelTablePtr table, ChannelRows rows);
    void setBusy(bool on);
    // The rows showing a stream id.
    std::vector<int> placesOf(qint64 streamId) const;
    void announce(const std::vector<int> &places, int role);

    ChannelTablePtr _table;
    ChannelRows _rows;
    QSet<qint64> _favourites;
    QHash<qint64, QString> _now;
    mutable QSet<qint64> _wanted;
    bool _asksNow = false;
    bool _busy = false;
    bool _starting = false;   // inside setQuery()
    int _generation = 0;
    qz::Latest _latest;
    qz::TaskScope _tasks; // last: its work ends before the rest goes
};
