#pragma once

#include "provider/catalogue.h"
#include "provider/epg.h"

#include <QAbstractListModel>
#include <QQmlEngine>

class TvState;

// The rows of the fan's columns as the view's lists read them. Each reads
// the player's state when a row is drawn; the player tells them when rows
// changed. The channel column can hold a provider's whole list (100 000
// channels and more): rows are made only for what the list view draws.

// The categories: All, Favourites, then one per category of the group list.
class TvGroupColumn : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the live player")
public:
    enum Role { LabelRole = Qt::UserRole + 1, IconRole, CurrentRole };
    explicit TvGroupColumn(TvState &tv);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    // The label of a group as the column shows it: its first "★" removed, trimmed.
    static QString shownLabel(const QString &label);
    void refresh();

private:
    TvState &_tv;
};

// The channels of the category chosen in the fan, with the programme running
// on each. Drawing a television row asks for its programme.
class TvChannelColumn : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the live player")
public:
    enum Role {
        LabelRole = Qt::UserRole + 1,
        SeparatorRole,
        IconRole,
        RadioRole,
        PlayingRole,
        ArchiveRole,
        NowTitleRole,
        NowProgressRole,
        HasNowRole,
    };
    explicit TvChannelColumn(TvState &tv);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The player's pList was replaced.
    void reset();
    // A channel's programme arrived.
    void refreshChannel(qint64 id);
    // What changes with time (programmes, progress) and the playing channel,
    // on the rows drawn so far.
    void refreshDrawn();

private:
    TvState &_tv;
    // Rows drawn since the last reset: where to tell about changes.
    mutable QHash<qint64, int> _drawnRow;
    mutable int _drawnFirst = -1, _drawnLast = -1;
};

// The guide of the channel chosen in the fan.
class TvGuideColumn : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the live player")
public:
    enum Role { TimeRole = Qt::UserRole + 1, TitleRole, NowRole, EndedRole, ArchiveRole };
    explicit TvGuideColumn(TvState &tv);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // The start time as the row shows it: "HH:mm", with "dd.MM " before it
    // when its day is not today's (local time).
    static QString timeText(qint64 startSecs, qint64 nowMs);
    void reset();
    void refresh();

private:
    TvState &_tv;
};
