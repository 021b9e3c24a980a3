#pragma once

#include "core/clock.h"
#include "core/tasks.h"
#include "features/channels/channel_model.h"
#include "features/channels/group_model.h"
#include "features/player/play_request.h"
#include "provider/xtream_client.h"
#include "ui/controls.h"
#include "ui/loader.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QSet>

#include <optional>
#include <vector>

class HomeNav;
class Navigator;
class Pin;
class PlayerRouter;
class QQuickItem;
class Store;
namespace qz {
class Services;
}

// The live channel browser of the home screen (LiveTab.qml), for television
// and, as a second instance, for radio: the groups (All, Favourites, the
// provider's categories) beside the channels of the chosen group, each with
// its logo, number, name, programme now on air and favourite star; a search
// over the names; favourites by a long press; playing a channel through the
// player routing. The television browser also starts the last channel by
// itself once per run (the "autostart" preference), and again whenever the
// home screen asks to return to the player.
//
// Everything the view shows is here; the view draws it and forwards keys.
// The section is made anew each time it is entered: the group starts at All
// and the search empty (the last group comes back only with the automatic
// start).
class LiveTabState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The home screen's provider client (an XtreamClient).
    Q_PROPERTY(QObject *client READ clientObject WRITE setClientObject NOTIFY configChanged)
    Q_PROPERTY(QString profileKey READ profileKey WRITE setProfileKey NOTIFY configChanged)
    Q_PROPERTY(bool radio READ radio WRITE setRadio NOTIFY configChanged)
    Q_PROPERTY(QzLoad *load READ load CONSTANT)
    Q_PROPERTY(ChannelGroupModel *groups READ groups CONSTANT)
    Q_PROPERTY(ChannelListModel *channels READ channels CONSTANT)
    Q_PROPERTY(QString selectedGroup READ selectedGroup NOTIFY selectedGroupChanged)
    Q_PROPERTY(QString search READ search NOTIFY searchChanged)
    // A list is shown (the first one came).
    Q_PROPERTY(bool shownOnce READ shownOnce NOTIFY listShown)
    // The one line the channel pane shows when the list is empty, else "".
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY listShown)
    // Where the list stands when it was shown: the row to focus and the
    // scroll position (-1: keep the current one).
    Q_PROPERTY(int focusRow READ focusRow NOTIFY listShown)
    Q_PROPERTY(qreal scrollY READ scrollY NOTIFY listShown)
    Q_PROPERTY(int rowHeight READ rowHeight CONSTANT)
public:
    static constexpr int kRowHeight = 76;
    static constexpr qint64 coverMs = 20000;
    static constexpr int nowLimit = 2;          // programmes asked per row
    static constexpr int nowAtOnce = 6;         // programme requests under way at once

    // For QML: the current services.
    explicit LiveTabState(QObject *parent = nullptr);
    LiveTabState(qz::Services &services, QObject *parent);
    ~LiveTabState() override;

    qz::TaskScope &tasks() { return _tasks; }

    QObject *clientObject() const;
    void setClientObject(QObject *client);
    XtreamClient *client() const { return _client; }
    void setClient(XtreamClient *client);
    QString profileKey() const { return _profileKey; }
    void setProfileKey(const QString &key);
    bool radio() const { return _radio; }
    void setRadio(bool radio);
    // The key of the section's last channel and group: the profile key, with
    // "#radio" for radio.
    QString sectionKey() const;

    QzLoad *load() { return &_load; }
    ChannelGroupModel *groups() { return &_groups; }
    ChannelListModel *channels() { return &_model; }
    QString selectedGroup() const { return _selected; }
    QString search() const { return _search; }
    bool shownOnce() const { return _shownOnce; }
    QString emptyText() const;
    int focusRow() const { return _focusRow; }
    qreal scrollY() const { return _scrollY; }
    int rowHeight() const { return kRowHeight; }
    // The lists of the last load: the categories holding channels of this
    // section, in server order.
    const QList<Category> &categories() const { return _lists.categories; }
    // The section's channels in category order (before any lock).
    int sectionSize() const { return _lists.ordered ? int(_lists.ordered->size()) : 0; }
    // Programme requests not finished yet (asked or waiting their turn).
    int nowPending() const { return _nowRunning + int(_nowQueue.size()); }

    // Opens the tab: the cover for the automatic start, the load, the server's
    // time zone. Runs once; QML opens it when the view is complete.
    void start();

    // A group row was chosen (OK, a click) or a chip was: a locked group asks
    // for the PIN first and stays unchosen when it is refused.
    Q_INVOKABLE void chooseGroup(int index);
    // A group row took the focus (wide layout): an unlocked group is chosen at
    // once; a locked one waits for OK.
    Q_INVOKABLE void focusGroup(int index);
    // Opens the search dialog with the current search; Enter in it sets the
    // search, any other way out changes nothing.
    Q_INVOKABLE void openSearch();
    // The search becomes the text without surrounding white space, in lower
    // case; an empty text removes it.
    Q_INVOKABLE void setSearchText(const QString &text);
    Q_INVOKABLE void clearSearch() { setSearchText({}); }
    // Plays the channel of a row of the list.
    Q_INVOKABLE void play(int row);
    // Holding OK on a row: the channel becomes a favourite or stops being one.
    Q_INVOKABLE void toggleFavourite(int row);
    // Where the focus goes from `row` by `delta` rows (a page is several),
    // passing over separators: the row, or -1 at the ends.
    Q_INVOKABLE int step(int row, int delta) const;
    // The messages of the screen the view sits in (for "Wrong PIN").
    Q_INVOKABLE void useMessagesOf(QQuickItem *item);

    // QQmlParserStatus
    void classBegin() override {}
    void componentComplete() override;

signals:
    void configChanged();
    void selectedGroupChanged();
    void searchChanged();
    // A list is in the model. first: the first one of the tab, which takes
    // the focus.
    void listShown(bool first);
    // A navigation action for the home screen, from the player's result.
    void action(const QString &name);

private:
    qz::Job<> runLoad();
    qz::Job<> askTimeZone();
    // "Building the view": locks, the groups, the automatic start, the list.
    void rebuild(bool keepPlace = false);
    void showGroups(const QSet<QString> &locked);
    // The automatic start; true when it schedules a player.
    bool autostartStep();
    qz::Job<> autostartPlay(QString group, qint64 last, bool fan);
    qz::Job<> playRows(std::vector<int> rows, int index, bool fan);
    qz::Job<> unlockThenChoose(QString id);
    qz::Job<> searchDialog();
    qz::Job<> askNow(qint64 streamId);
    void pumpNow();
    void nowWanted(qint64 streamId);
    void onApplied(int generation);
    void selectGroup(const QString &id);
    void readFavourites();
    QSet<QString> lockedNow() const;
    QString groupOf(const QString &id) const;

    qz::Services &_services;
    Store &_store;
    Navigator &_nav;
    Pin &_pin;
    HomeNav &_home;
    PlayerRouter &_router;

    QPointer<XtreamClient> _client;
    QString _profileKey;
    bool _radio = false;
    bool _complete = false;
    bool _started = false;

    QzLoad _load;
    ChannelGroupModel _groups;
    ChannelListModel _model;
    QPointer<QzMessages> _messages;
    QzTimer _coverTimer;

    SectionLists _lists;
    bool _loaded = false;      // the lists of a load are at hand
    bool _loadedOnce = false;  // later loads ask for a fresh channel list
    QString _selected = QStringLiteral("*");
    QString _search;
    QSet<qint64> _favourites;

    int _shownGeneration = 0;  // the query whose result places the list
    bool _placeFirst = false;
    bool _keepPlace = false;
    bool _shownOnce = false;
    int _focusRow = -1;
    qreal _scrollY = 0;

    QSet<qint64> _asked;                // programmes asked in this tab
    std::vector<qint64> _nowQueue;      // not asked yet; the last drawn goes first
    int _nowRunning = 0;

    qz::Latest _loading;
    qz::TaskScope _tasks; // last: its work ends before the rest goes
};
