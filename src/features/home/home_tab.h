#pragma once

#include "core/tasks.h"
#include "provider/catalogue.h"
#include "ui/loader.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>

class I18n;
class Pin;
class PlayerRouter;
class Store;
class XtreamClient;
namespace qz {
class Services;
}

// What the home tab shows of the provider's whole live list (television and
// radio together), given the categories locked now and the account's lists.
struct HomeRows {
    QList<LiveChannel> visible;   // outside locked categories, in category order, separators included
    QList<LiveChannel> recent;    // the recently watched ids that are visible, newest first
    QList<LiveChannel> favorites; // the visible favourites, in category order
};
// Separators never become cards. Pure: runs on a worker for big lists.
HomeRows homeRows(const QList<LiveChannel> &channels, const QSet<QString> &lockedCategories,
                  const QList<qint64> &recentIds, const QList<qint64> &favoriteIds);

// One row of cards: the channels, and the programme now on air of each once
// it is known.
class HomeRowModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home tab")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
public:
    enum Role { StreamIdRole = Qt::UserRole + 1, TitleRole, IconRole, RadioRole, NowRole };

    explicit HomeRowModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return int(_channels.size()); }
    const QList<LiveChannel> &channels() const { return _channels; }
    // Replaces the row; the now titles known so far stay with their channels.
    void setChannels(const QList<LiveChannel> &channels, const QHash<qint64, QString> &now);
    // The programme now on air of a channel arrived.
    void setNow(qint64 streamId, const QString &title);

    // "12  Demo News": the number, two spaces, the name.
    static QString titleOf(const LiveChannel &c);

signals:
    void countChanged();

private:
    QList<LiveChannel> _channels;
    QList<QString> _now;
};

// Controller of the home tab: loads the whole live list afresh, shows the
// recently watched and the favourite channels as rows of cards (or the
// invitation to Live TV when both are empty), asks each card's programme
// now on air once, and plays a card through the player routing.
class HomeTabState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *client READ clientObject WRITE setClient NOTIFY clientChanged)
    Q_PROPERTY(QString profileKey READ profileKey WRITE setProfileKey NOTIFY profileKeyChanged)
    Q_PROPERTY(QzLoad *load READ load CONSTANT)
    Q_PROPERTY(HomeRowModel *recent READ recent CONSTANT)
    Q_PROPERTY(HomeRowModel *favorites READ favorites CONSTANT)
    // Neither row has a card: the invitation to Live TV shows.
    Q_PROPERTY(bool empty READ empty NOTIFY rowsChanged)
public:
    static constexpr int epgLimit = 2;

    // Made by QML: the current services.
    explicit HomeTabState(QObject *parent = nullptr);
    explicit HomeTabState(qz::Services &services, QObject *parent = nullptr);
    ~HomeTabState() override;

    qz::TaskScope &tasks() { return _tasks; }

    QObject *clientObject() const;
    void setClient(QObject *client);
    QString profileKey() const { return _profileKey; }
    void setProfileKey(const QString &key);
    QzLoad *load() const { return _load; }
    HomeRowModel *recent() const { return _recent; }
    HomeRowModel *favorites() const { return _favorites; }
    bool empty() const { return _recent->count() == 0 && _favorites->count() == 0; }
    // The channel group list handed to the player: All, Favourites and the
    // categories that are not locked.
    QList<ChannelGroup> groups() const;
    const QList<LiveChannel> &visible() const { return _rows.visible; }

    // The tab is on screen: loads the lists.
    Q_INVOKABLE void start();
    // A card is drawn: asks for its channel's programme now on air, once
    // per tab and channel.
    Q_INVOKABLE void askNow(qint64 streamId);
    // Plays card `index` of the row of `group` ("*" the recently watched,
    // "fav" the favourites).
    Q_INVOKABLE void play(const QString &group, int index);

signals:
    void clientChanged();
    void profileKeyChanged();
    void rowsChanged();
    // A navigation action for the home screen, from the player's result.
    void action(const QString &name);

private:
    qz::Job<QVariant> loadLists();
    // Builds the rows again from the loaded lists and the stored ones.
    qz::Job<> rebuild();
    qz::Job<> build();
    qz::Job<> fetchNow(qint64 streamId);
    qz::Job<> playCard(QString group, int index);
    void show(HomeRows rows);

    qz::Services &_services;
    Store &_store;
    Pin &_pin;
    PlayerRouter &_router;
    I18n &_texts;
    QPointer<XtreamClient> _client;
    QString _profileKey;
    QzLoad *_load;
    HomeRowModel *_recent;
    HomeRowModel *_favorites;
    bool _loaded = false;
    QList<Category> _categories;
    QList<LiveChannel> _channels; // the whole list in category order
    HomeRows _rows;
    QHash<qint64, QString> _now;  // stream id → programme on air; "" asked or none
    qz::Latest _builds;           // a later build overtakes an earlier one
    qz::TaskScope _tasks;         // last: its work ends before the rest goes
};
