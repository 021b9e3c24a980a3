/*
 * Serves the fan's columns as list models that hold no rows of their own: counts and values are
 * read from TvState at each call. Views therefore learn of a change only when a model signals it,
 * through reset() once a list was replaced or through the refresh methods when only values moved.
 * The channel column also notes which rows were read, so that later changes are announced for that
 * range and not for the whole list.
 */
#include "features/player/tv_columns.h"

#include "features/parental/pin.h"
#include "features/player/tv_state.h"

#include <QDateTime>

TvGroupColumn::TvGroupColumn(TvState &tv) : QAbstractListModel(&tv), _tv(tv) {}

int TvGroupColumn::rowCount(const QModelIndex &parent) const
{
    // The models are flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(_tv._req.groups.size());
}

// Only the first star goes: "★ Sport ★" becomes "Sport ★".
QString TvGroupColumn::shownLabel(const QString &label)
{
    QString s = label;
    const qsizetype star = s.indexOf(QChar(0x2605));
    if (star >= 0)
        s.remove(star, 1);
    return s.trimmed();
}

QVariant TvGroupColumn::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _tv._req.groups.size())
        return {};
    const ChannelGroup &g = _tv._req.groups.at(index.row());
    switch (role) {
    case LabelRole:
        return shownLabel(g.label);
    case IconRole:
        if (g.id == QLatin1String("*"))
            return QStringLiteral("apps");
        if (g.id == QLatin1String("fav"))
            return QStringLiteral("star");
        // Asked at each read, so after a PIN opened the category the next refresh() turns the lock
        // into a folder.
        if (_tv._pin.lockedId(g.id))
            return QStringLiteral("lock");
        return QStringLiteral("folder");
    case CurrentRole:
        return g.id == _tv._pGroup;
    default:
        return {};
    }
}

QHash<int, QByteArray> TvGroupColumn::roleNames() const
{
    return {{LabelRole, "label"}, {IconRole, "icon"}, {CurrentRole, "current"}};
}

// Labels are not announced, only the lock icon and the current mark. The check keeps an empty list
// from making an index for row -1.
void TvGroupColumn::refresh()
{
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {IconRole, CurrentRole});
}

TvChannelColumn::TvChannelColumn(TvState &tv) : QAbstractListModel(&tv), _tv(tv) {}

int TvChannelColumn::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_tv._pList.size());
}

QVariant TvChannelColumn::data(const QModelIndex &index, int role) const
{
    const int row = index.row();
    if (!index.isValid() || row >= _tv._pList.size())
        return {};
    const LiveChannel &c = _tv._pList.at(row);
    // Reading a row counts as drawing it. Rows 40, 12 and 55 give the range 12 to 55, which may
    // include rows never read; -1 stands for none yet. Separators are not noted, as they have
    // neither a programme nor a playing mark.
    if (!c.separator) {
        _drawnRow.insert(c.streamId, row);
        _drawnFirst = _drawnFirst < 0 ? row : std::min(_drawnFirst, row);
        _drawnLast = std::max(_drawnLast, row);
    }
    switch (role) {
    case LabelRole:
        return c.separator ? c.label().toUpper() : QString::number(c.num) + QStringLiteral("  ") + c.name;
    case SeparatorRole:
        return c.separator;
    case IconRole:
        return c.icon;
    case RadioRole:
        return c.radio;
    case PlayingRole:
        return !c.separator && _tv.hasChannel() && c.streamId == _tv.channelId();
    case ArchiveRole:
        return c.archive && !c.radio && !c.separator;
    case NowTitleRole:
    case NowProgressRole:
    case HasNowRole: {
        if (c.separator)
            return role == HasNowRole ? QVariant(false) : QVariant();
        // Drawing a television row asks for its programme; radio rows never do.
        if (!c.radio)
            const_cast<TvState &>(_tv)._wantNow(c.streamId);
        // A programme not known yet gives an empty title and progress 0.0; refreshChannel() has
        // the row read again once it arrived.
        const std::optional<EpgItem> now = _tv._nowOf(c.streamId);
        if (role == HasNowRole)
            return now.has_value();
        if (!now)
            return role == NowTitleRole ? QVariant(QString()) : QVariant(0.0);
        return role == NowTitleRole ? QVariant(now->title) : QVariant(_tv._prog(*now));
    }
    default:
        return {};
    }
}

QHash<int, QByteArray> TvChannelColumn::roleNames() const
{
    return {{LabelRole, "label"},         {SeparatorRole, "separator"}, {IconRole, "icon"},
            {RadioRole, "radio"},         {PlayingRole, "playing"},     {ArchiveRole, "archive"},
            {NowTitleRole, "nowTitle"},   {NowProgressRole, "nowProgress"}, {HasNowRole, "hasNow"}};
}

void TvChannelColumn::reset()
{
    beginResetModel();
    // The noted rows belong to the old list. They are cleared before endResetModel(), because
    // views may read rows again from then on and so fill the notes anew.
    _drawnRow.clear();
    _drawnFirst = _drawnLast = -1;
    endResetModel();
}

// A channel not drawn since the last reset needs no signal, as its values are read fresh when it
// is drawn. The row check covers a list that became shorter before reset() was called.
void TvChannelColumn::refreshChannel(qint64 id)
{
    const auto it = _drawnRow.constFind(id);
    if (it == _drawnRow.constEnd() || *it >= rowCount())
        return;
    const QModelIndex at = index(*it);
    emit dataChanged(at, at, {NowTitleRole, NowProgressRole, HasNowRole});
}

// PlayingRole is included so that the row that stopped playing and the one that started are both
// redrawn.
void TvChannelColumn::refreshDrawn()
{
    if (_drawnFirst < 0 || _drawnLast >= rowCount())
        return;
    emit dataChanged(index(_drawnFirst), index(_drawnLast), {PlayingRole, NowTitleRole, NowProgressRole, HasNowRole});
}

TvGuideColumn::TvGuideColumn(TvState &tv) : QAbstractListModel(&tv), _tv(tv) {}

int TvGuideColumn::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_tv._epgList.size());
}

// The start is in seconds, the current time in milliseconds. A programme from 23:30 on 4 March
// reads "23:30" that evening and "04.03 23:30" the day after.
QString TvGuideColumn::timeText(qint64 startSecs, qint64 nowMs)
{
    const QDateTime start = QDateTime::fromSecsSinceEpoch(startSecs).toLocalTime();
    const QDateTime today = QDateTime::fromMSecsSinceEpoch(nowMs).toLocalTime();
    const QString hm = start.toString(QStringLiteral("HH:mm"));
    if (start.date().day() != today.date().day())
        return start.toString(QStringLiteral("dd.MM ")) + hm;
    return hm;
}

QVariant TvGuideColumn::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= _tv._epgList.size())
        return {};
    const EpgItem &e = _tv._epgList.at(index.row());
    const qint64 nowMs = _tv.now();
    const qint64 nowS = nowMs / 1000;
    switch (role) {
    case TimeRole:
        return timeText(e.start, nowMs);
    case TitleRole:
        return e.title;
    case NowRole:
        // The stop time is exclusive: with one programme from 1000 to 1600 and the next from 1600,
        // second 1600 marks the first as ended and the second as running.
        return e.start <= nowS && nowS < e.stop;
    case EndedRole:
        return nowS >= e.stop;
    case ArchiveRole:
        // _epgChannel is tested before it is dereferenced, so without a guide channel no row
        // offers the archive.
        return nowS >= e.stop && e.hasArchive && _tv._epgChannel && _tv.isCatchup(*_tv._epgChannel);
    default:
        return {};
    }
}

QHash<int, QByteArray> TvGuideColumn::roleNames() const
{
    return {{TimeRole, "time"}, {TitleRole, "title"}, {NowRole, "isNow"}, {EndedRole, "ended"}, {ArchiveRole, "archive"}};
}

void TvGuideColumn::reset()
{
    beginResetModel();
    endResetModel();
}

// Announces all that depends on the clock. The time text is part of it, since it gains its date
// once midnight has passed; titles stay as they are.
void TvGuideColumn::refresh()
{
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {TimeRole, NowRole, EndedRole, ArchiveRole});
}
