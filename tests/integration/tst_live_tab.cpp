// The live channel browser's rules against the demo provider, without a
// window, on the virtual clock: the load, groups and locks, the search and
// its dialog, favourites, where the list starts, the programme now on air,
// playing through the routing and the automatic start once per run.
#include "core/clock.h"
#include "core/i18n.h"
#include "core/services.h"
#include "core/store.h"
#include "demopanel.h"
#include "features/channels/channel_model.h"
#include "features/home/home_nav.h"
#include "features/live/live_tab.h"
#include "features/live/screens.h"
#include "features/parental/pin.h"
#include "features/player/player_router.h"
#include "provider/xtream_client.h"
#include "testenv.h"
#include "ui/navigator.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

// Each test builds a tab with open(), acts on it as a user would, and reads the outcome from the
// tab, the store, HomeNav and the recorded play requests. Tabs are locals of the tests, so they
// are gone before cleanup() takes down the clients and services they point to.
class TestLiveTab : public QObject
{
    Q_OBJECT

    DemoPanel _panel;
    // Holds the store, navigator, router and clock of one test. A new one for each test means that
    // nothing stored and no once-per-run flag carries over.
    std::unique_ptr<qztest::TestServices> _env;
    std::vector<std::unique_ptr<XtreamClient>> _clients;
    std::unique_ptr<QSignalSpy> _opening;
    // Filled by the connection made in init(), one entry for each time the router announces that
    // it opens the player.
    QList<PlayRequest> _requests;

    Store &store() { return _env->store(); }
    HomeNav &home() { return _env->services().get<HomeNav>(); }
    // The user name doubles as the password. Clients stay in the vector until cleanup(), and since
    // each has its own heap object, a returned pointer stays valid when more are added.
    XtreamClient *client(const QString &user)
    {
        Store *s = &store();
        // The callback passes the PIN a panel reports to the store. It holds a bare Store pointer,
        // so a client must not outlive _env.
        _clients.push_back(std::make_unique<XtreamClient>(_panel.base(), user, user, nullptr,
                                                          [s](QString a, QString p) { return s->setPanelPin(a, p); }));
        return _clients.back().get();
    }
    // A tab made as the home screen makes it, shown once its first list is.
    std::unique_ptr<LiveTabState> open(XtreamClient *c, bool radio = false)
    {
        // Client, profile key and section are set before start(), which begins the load with them.
        auto tab = std::make_unique<LiveTabState>(_env->services(), nullptr);
        tab->setClient(c);
        tab->setProfileKey(c->key());
        tab->setRadio(radio);
        tab->start();
        // A timeout only prints the load error and still returns the tab; the checks of the
        // calling test then fail with the reason in the log.
        if (!QTest::qWaitFor([&] { return tab->shownOnce(); }, 20000))
            qWarning("the tab shows no list: %s", qPrintable(tab->load()->error()));
        return tab;
    }
    static QStringList titles(const ChannelListModel &m)
    {
        QStringList out;
        for (int r = 0; r < m.count(); ++r)
            out << m.data(m.index(r), ChannelListModel::TitleRole).toString();
        return out;
    }
    static int groupIndex(LiveTabState &tab, const QString &id) { return tab.groups()->indexOf(id); }
    // Chooses a group and waits for its list.
    static bool choose(LiveTabState &tab, const QString &id)
    {
        // The spy is created before the choice, so a list shown during chooseGroup() itself is
        // counted too.
        QSignalSpy shown(&tab, &LiveTabState::listShown);
        tab.chooseGroup(groupIndex(tab, id));
        // If the group was not taken, as with a locked one, this gives false at once without
        // waiting for a list.
        return tab.selectedGroup() == id && QTest::qWaitFor([&] { return !shown.isEmpty(); });
    }
    // The player screen the routing opened; closes it with a result.
    void closePlayer(std::optional<PlayResult> result)
    {
        QVERIFY(nav().depth() > 0);
        const int key = nav().top();
        QCOMPARE(nav().idOf(key), PlayerRouter::tvScreen);
        // A result travels as a PlayResult inside a QVariant; nullopt means that the player closed
        // without one.
        nav().close(key, result ? std::optional<QVariant>(QVariant::fromValue(*result)) : std::nullopt);
        // Waits until the router has noticed the closing, so that a test can open the player again
        // right after.
        QTRY_VERIFY(!_env->services().get<PlayerRouter>().liveOpen());
    }
    Navigator &nav() const { return _env->navigator(); }
    // The count is the server's own, so it shows what really went over the wire. An action that
    // was not requested reads as 0.
    int requestsOf(const QString &action) const
    {
        const QJsonObject counts = QJsonDocument::fromJson(_panel.call("GET", QStringLiteral("/_demo/counts"))).object();
        return counts.value(QStringLiteral("actions")).toObject().value(action).toInt();
    }
    qint64 special(const QString &name) const
    {
        return qint64(_panel.info().value(QStringLiteral("special")).toObject().value(name).toDouble());
    }

private slots:
    void initTestCase() { QVERIFY(_panel.start()); }

    void init()
    {
        // The reset comes before the services exist, so no request of this test is lost from the
        // counts.
        _panel.call("POST", QStringLiteral("/_demo/reset"));
        // The demo guide runs on true time: the virtual clock starts now.
        _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock,
                                                      QDateTime::currentMSecsSinceEpoch());
        // A stand-in for the live player: the routing opens it as a screen.
        nav().registerScreen(PlayerRouter::tvScreen, QUrl(QStringLiteral("qrc:/test/player.qml")));
        // The router belongs to _env and is new in each test, so the connection has to be made
        // anew as well.
        PlayerRouter &router = _env->services().get<PlayerRouter>();
        _requests.clear();
        connect(&router, &PlayerRouter::opening, this, [this](const PlayRequest &r) { _requests << r; });
    }
    void cleanup()
    {
        // Clients go first because their PIN callback points into the store, which _env owns.
        _clients.clear();
        _env.reset();
    }

    void onlyRadioProviderShowsNothingUnderAll()
    {
        XtreamClient *c = client(QStringLiteral("radio"));
        auto tv = open(c);
        QVERIFY(tv->shownOnce());
        // The two fixed groups remain even when no television channel exists. They take indexes 0
        // and 1, which is why the radio category is expected above 1 further down.
        QCOMPARE(tv->groups()->count(), 2);
        QCOMPARE(tv->groups()->groups().at(0), (ChannelGroup{QStringLiteral("*"), QStringLiteral("All")}));
        QCOMPARE(tv->groups()->groups().at(1), (ChannelGroup{QStringLiteral("fav"), QStringLiteral("★ Favorites")}));
        QCOMPARE(tv->channels()->count(), 0);
        QCOMPARE(tv->emptyText(), QStringLiteral("Nothing here."));
        // With no row to focus the tab reports -1, so callers must not use the value as an index
        // unchecked.
        QCOMPARE(tv->focusRow(), -1);
        // The Radio section of the same provider lists the stations.
        auto radio = open(c, true);
        QVERIFY(radio->channels()->count() > 0);
        QCOMPARE(radio->emptyText(), QString());
        QVERIFY(groupIndex(*radio, QStringLiteral("8")) > 1);
        QVERIFY(radio->channels()->channelAt(0).radio);
    }

    void searchKeepsNamesHoldingTheText()
    {
        // Automatic start is on unless switched off. Tests that are not about it turn it off, so
        // that the play requests they see are their own.
        store().setAutostart(false);
        auto tab = open(client(QStringLiteral("demo")));
        const int all = tab->channels()->count();
        QSignalSpy dialogs(&nav(), &Navigator::dialogOpened);
        QSignalSpy shown(tab.get(), &LiveTabState::listShown);
        tab->openSearch();
        QTRY_COMPARE(dialogs.size(), 1);
        // The dialogOpened signal carries the dialog's id, its address and its properties, in that
        // order; the id is what answerDialog() needs.
        QCOMPARE(dialogs.at(0).at(1).toUrl().fileName(), QStringLiteral("SearchDialog.qml"));
        QCOMPARE(dialogs.at(0).at(2).toMap().value(QStringLiteral("text")).toString(), QString());
        // The answer is trimmed and put in lower case, so " News " becomes "news". Matching
        // ignores case, so it still finds "Demo News".
        nav().answerDialog(dialogs.at(0).at(0).toInt(), QStringLiteral(" News "));
        QTRY_COMPARE(tab->search(), QStringLiteral("news"));
        QTRY_VERIFY(!shown.isEmpty());
        const QStringList found = titles(*tab->channels());
        // A title is the channel number, two spaces and the name, so these strings differ from the
        // plain names checked further down.
        QVERIFY(found.contains(QStringLiteral("2  Demo News")));
        QVERIFY(found.contains(QStringLiteral("14  Demo World News")));
        QVERIFY(found.size() < all);
        for (const QString &t : found)
            QVERIFY2(t.contains(QLatin1String("news"), Qt::CaseInsensitive), qPrintable(t));

        // The dialog opens with the search; closing it without Enter changes nothing.
        tab->openSearch();
        QTRY_COMPARE(dialogs.size(), 2);
        QCOMPARE(dialogs.at(1).at(2).toMap().value(QStringLiteral("text")).toString(), QStringLiteral("news"));
        // An invalid QVariant stands for a dialog closed without an answer, which is different
        // from an answer with empty text.
        nav().answerDialog(dialogs.at(1).at(0).toInt(), QVariant());
        // No signal tells that nothing happened, so a short wait gives a wrong change the time to
        // show up.
        QTest::qWait(20);
        QCOMPARE(tab->search(), QStringLiteral("news"));

        // The search survives a change of group.
        QVERIFY(choose(*tab, QStringLiteral("2")));
        QCOMPARE(tab->search(), QStringLiteral("news"));
        for (int r = 0; r < tab->channels()->count(); ++r) {
            QCOMPARE(tab->channels()->channelAt(r).categoryId, QStringLiteral("2"));
            QVERIFY(tab->channels()->channelAt(r).name.contains(QLatin1String("news"), Qt::CaseInsensitive));
        }
        // Blank text removes the filter.
        shown.clear();
        // Three blanks trim down to nothing, which counts as no search rather than as a search for
        // blanks.
        tab->setSearchText(QStringLiteral("   "));
        QCOMPARE(tab->search(), QString());
        QTRY_VERIFY(!shown.isEmpty());
        QVERIFY(tab->channels()->count() > 0);
    }

    void longPressInFavouritesRemovesTheRow()
    {
        store().setAutostart(false);
        XtreamClient *c = client(QStringLiteral("demo"));
        auto tab = open(c);
        ChannelListModel &m = *tab->channels();
        // Both rows are looked up before the first toggle. That works under All, where marking a
        // favourite leaves the rows in place.
        const int a = m.rowOf(1003), b = m.rowOf(1039);
        tab->toggleFavourite(a);
        tab->toggleFavourite(b);
        QVERIFY(m.data(m.index(a), ChannelListModel::FavouriteRole).toBool());
        // Favourites are stored per account in the order they were added.
        QCOMPARE(store().favorites(c->key()), (QList<qint64>{1003, 1039}));
        QVERIFY(choose(*tab, QStringLiteral("fav")));
        QCOMPARE(m.count(), 2);

        QSignalSpy shown(tab.get(), &LiveTabState::listShown);
        // Row 0 is toggled twice on purpose: once 1003 is gone, 1039 has moved up to row 0.
        tab->toggleFavourite(0);
        QTRY_COMPARE(m.count(), 1);
        QCOMPARE(m.channelAt(0).streamId, qint64(1039));
        // The hint text belongs to an empty list only, so it stays blank while one row is left.
        QCOMPARE(tab->emptyText(), QString());
        tab->toggleFavourite(0);
        QTRY_COMPARE(m.count(), 0);
        QTRY_COMPARE(tab->emptyText(), QStringLiteral("Hold OK on a channel to add it to favorites."));
        QVERIFY(store().favorites(c->key()).isEmpty());
        // The Radio section shares the favourites of the account.
        store().toggleFavorite(c->key(), 1009);
        auto radio = open(c, true);
        QVERIFY(choose(*radio, QStringLiteral("fav")));
        QCOMPARE(radio->channels()->count(), 1);
    }

    void listStartsTwoRowsAboveTheLastChannel_data()
    {
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("scroll");
        // A row counts 76 and two rows stay visible above the channel: (10 - 2) * 76 = 608 and (4
        // - 2) * 76 = 152. Position 2 gives 0, and position 1 would give -76 but is held at 0.
        QTest::newRow("position 10") << 10 << 608;
        QTest::newRow("position 4") << 4 << 152;
        QTest::newRow("position 2") << 2 << 0;
        QTest::newRow("position 1") << 1 << 0;
    }
    void listStartsTwoRowsAboveTheLastChannel()
    {
        QFETCH(int, position);
        QFETCH(int, scroll);
        store().setAutostart(false);
        XtreamClient *c = client(QStringLiteral("demo"));
        qint64 id = 0;
        {
            // The first tab only serves to find the stream id at the wanted position. Its scope
            // ends before the last channel is stored, so the second tab starts fresh.
            auto first = open(c);
            QCOMPARE(first->focusRow(), 1); // no last channel: the first channel row
            QCOMPARE(first->scrollY(), 0.0);
            QVERIFY(first->channels()->isSeparator(0));
            QVERIFY(!first->channels()->isSeparator(position));
            id = first->channels()->channelAt(position).streamId;
        }
        store().setLastChannel(c->key(), id);
        auto tab = open(c);
        QCOMPARE(tab->focusRow(), position);
        QCOMPARE(tab->scrollY(), qreal(scroll));
        // A remembered channel moves the focus but does not play by itself while automatic start
        // is off.
        QVERIFY(_requests.isEmpty());
    }

    void automaticStartFromTheLastGroup_data()
    {
        QTest::addColumn<QString>("lastGroup");
        QTest::addColumn<qint64>("last");
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("plays");
        // Each row gives the stored group, the stored channel, the group the tab should end up in
        // and whether playing starts.
        QTest::newRow("its category") << "1" << qint64(1039) << "1" << true;
        QTest::newRow("favourites") << "fav" << qint64(1039) << "fav" << true;
        QTest::newRow("a locked category falls back to all") << "9" << qint64(1003) << "*" << true;
        QTest::newRow("a group that is gone") << "4711" << qint64(1003) << "*" << true;
        // Group 2 exists, so it is selected, but 1003 is not in it. The tab then plays nothing
        // instead of looking for the channel under All.
        QTest::newRow("not in its group") << "2" << qint64(1003) << "2" << false;
        // Group 9 is locked, so the tab falls back to All. Channel 1018 is hidden there as well,
        // which leaves nothing to play.
        QTest::newRow("a locked channel is not played") << "9" << qint64(1018) << "*" << false;
    }
    void automaticStartFromTheLastGroup()
    {
        QFETCH(QString, lastGroup);
        QFETCH(qint64, last);
        QFETCH(QString, group);
        QFETCH(bool, plays);
        XtreamClient *c = client(QStringLiteral("demo"));
        store().setLastChannel(c->key(), last);
        store().setLastGroup(c->key(), lastGroup);
        // Done for every row, although only the row that starts in the favourites depends on it.
        store().toggleFavorite(c->key(), 1039);
        auto tab = open(c);
        QCOMPARE(tab->selectedGroup(), group);
        if (!plays) {
            // When nothing can be played the splash cover must still go, or it would hide the
            // list. The wait after it catches a request that comes late.
            QTRY_COMPARE(home().playerCover(), int(HomeNav::NoCover));
            QTest::qWait(50);
            QVERIFY(_requests.isEmpty());
            return;
        }
        QTRY_COMPARE(_requests.size(), 1);
        const PlayRequest &r = _requests.first();
        // The index points into the list sent along with the request, so the two have to be read
        // together.
        QCOMPARE(r.channels.at(r.index).streamId, last);
        QCOMPARE(r.group, group);
        // Root is set only for the automatic start; playing from the list and returning to the
        // player both leave it false.
        QVERIFY(r.root);
        QVERIFY(!r.openFan);
        QCOMPARE(home().playerCover(), int(HomeNav::SplashCover));
    }

    void automaticStartOncePerRun()
    {
        XtreamClient *c = client(QStringLiteral("demo"));
        store().setLastChannel(c->key(), 1003);
        store().setLastGroup(c->key(), QStringLiteral("1"));
        QSignalSpy cover(&home(), &HomeNav::playerCoverChanged);
        {
            auto tab = open(c);
            // The cover is already up when the first list shows, so the list does not flash by
            // before the player opens.
            QCOMPARE(home().playerCover(), int(HomeNav::SplashCover));
            QTRY_COMPARE(_requests.size(), 1);
            QCOMPARE(_requests.at(0).channels.at(_requests.at(0).index).streamId, qint64(1003));
            QCOMPARE(_requests.at(0).profileKey, c->key());
            QCOMPARE(_requests.at(0).groups.size(), tab->groups()->count());
            QCOMPARE(_requests.at(0).all.size(), tab->sectionSize());
            // The flag lives in HomeNav and not in the tab, so it outlasts this tab and stops the
            // next one.
            QVERIFY(home().autostartDone());
            // The cover stays until the player returns.
            Clock::get().advance(5000);
            QCOMPARE(home().playerCover(), int(HomeNav::SplashCover));
            QSignalSpy actions(tab.get(), &LiveTabState::action);
            // The player reports where it ended: channel 1039, group 1 and a wish to go to
            // "movies". The tab stores the channel as last and newest, drops the cover and passes
            // the wish on through its action signal.
            closePlayer(PlayResult{1039, QStringLiteral("1"), QStringLiteral("movies")});
            QTRY_COMPARE(actions.size(), 1);
            QCOMPARE(actions.at(0).at(0).toString(), QStringLiteral("movies"));
            QCOMPARE(home().playerCover(), int(HomeNav::NoCover));
            QCOMPARE(store().lastChannel(c->key()), std::optional<qint64>(1039));
            QCOMPARE(store().recent(c->key()).first(), qint64(1039));
        }
        // Entering the section again in the same run does not start it again.
        {
            // Automatic start is still on and a last channel is stored, so only the once-per-run
            // flag holds this tab back.
            auto again = open(c);
            QTest::qWait(100);
            QCOMPARE(_requests.size(), 1);
            QCOMPARE(home().playerCover(), int(HomeNav::NoCover));
        }
        // A return to the player works with the preference off, under the black
        // cover, with the navigation menu when asked for.
        store().setAutostart(false);
        // Both flags are set before the tab is made, because it uses them up while starting. They
        // read false afterwards, so one wish leads to one return.
        home().setReopenPlayer(true);
        home().setOpenWithMenu(true);
        auto back = open(c);
        QCOMPARE(home().playerCover(), int(HomeNav::BlackCover));
        QTRY_COMPARE(_requests.size(), 2);
        // Channel 1039 is the one the first player reported on closing, not the 1003 the test
        // began with.
        QCOMPARE(_requests.at(1).channels.at(_requests.at(1).index).streamId, qint64(1039));
        QVERIFY(_requests.at(1).openFan);
        QVERIFY(!_requests.at(1).root);
        QVERIFY(!home().reopenPlayer());
        QVERIFY(!home().openWithMenu());
        closePlayer(std::nullopt);
        QTRY_COMPARE(home().playerCover(), int(HomeNav::NoCover));
        // Asked again while the tab is shown.
        home().setReopenPlayer(true);
        // Here the change of the flag alone triggers the return, with no new tab. The menu wish
        // was used up before, so openFan is false this time.
        QTRY_COMPARE(_requests.size(), 3);
        QVERIFY(!_requests.at(2).openFan);
        closePlayer(std::nullopt);
    }

    void coverGoesAfterTwentySeconds()
    {
        XtreamClient *c = client(QStringLiteral("demo"));
        store().setLastChannel(c->key(), 1003);
        // The player is not registered: nothing opens, the cover stays its 20 s.
        nav().registerScreen(PlayerRouter::tvScreen, QUrl());
        // The hanging list keeps every other event away that could lift the cover, so only the
        // time limit is left. open() cannot be used here, as it would wait for a list.
        _panel.call("POST", QStringLiteral("/_demo/fault?kind=get_live_streams&hang=1"));
        auto tab = std::make_unique<LiveTabState>(_env->services(), nullptr);
        tab->setClient(c);
        tab->setProfileKey(c->key());
        tab->start();
        QCOMPARE(home().playerCover(), int(HomeNav::SplashCover));
        // One millisecond short of the limit the cover must still stand, and the next one removes
        // it. The virtual clock makes this exact and spares the real wait.
        Clock::get().advance(LiveTabState::coverMs - 1);
        QCOMPARE(home().playerCover(), int(HomeNav::SplashCover));
        Clock::get().advance(1);
        QCOMPARE(home().playerCover(), int(HomeNav::NoCover));
    }

    void playingAChannel_data()
    {
        QTest::addColumn<bool>("radio");
        QTest::newRow("television") << false;
        QTest::newRow("radio") << true;
    }
    void playingAChannel()
    {
        QFETCH(bool, radio);
        store().setAutostart(false);
        XtreamClient *c = client(QStringLiteral("demo"));
        auto tab = open(c, radio);
        const QString group = radio ? QStringLiteral("8") : QStringLiteral("1");
        QVERIFY(choose(*tab, group));
        // The row is asked of the model because a list may hold separators, which play() ignores.
        const int row = tab->channels()->channelRowFrom(1, 1);
        const qint64 id = tab->channels()->channelAt(row).streamId;
        tab->play(row);
        QTRY_COMPARE(_requests.size(), 1);
        const PlayRequest &r = _requests.first();
        QCOMPARE(r.client.data(), c);
        // The request carries the list exactly as shown, separators included, so the row number
        // can serve as the index unchanged.
        QCOMPARE(r.channels, tab->channels()->channels());
        QCOMPARE(r.index, row);
        // Next to the shown group the request also holds the whole section, which lets the player
        // change groups by itself.
        QCOMPARE(r.all.size(), tab->sectionSize());
        QCOMPARE(r.group, group);
        QCOMPARE(r.groups, tab->groups()->groups());
        QCOMPARE(r.profileKey, c->key());
        QVERIFY(!r.root);
        QVERIFY(!r.openFan);
        const QString section = tab->sectionKey();
        // Television uses the account key as it is and radio adds "#radio", so each section
        // remembers its own last channel and group. The recent list is shared under the account
        // key.
        QCOMPARE(section, radio ? c->key() + QStringLiteral("#radio") : c->key());
        QCOMPARE(store().lastChannel(section), std::optional<qint64>(id));
        QCOMPARE(store().lastGroup(section), group);
        QCOMPARE(store().recent(c->key()).first(), id);

        QSignalSpy actions(tab.get(), &LiveTabState::action);
        // Read before the player closes, because the result switches the tab to All and row 0 then
        // belongs to another list.
        const qint64 back = tab->channels()->channelAt(0).streamId;
        closePlayer(PlayResult{back, QStringLiteral("*"), QString()});
        QTRY_COMPARE(tab->selectedGroup(), QStringLiteral("*"));
        QCOMPARE(store().lastChannel(section), std::optional<qint64>(back));
        QCOMPARE(store().lastGroup(section), QStringLiteral("*"));
        QCOMPARE(store().recent(c->key()).first(), back);
        // The result carries an empty action, which must not be sent on as a signal.
        QTest::qWait(20);
        QVERIFY(actions.isEmpty());
        // Separators are not played.
        QVERIFY(choose(*tab, radio ? QStringLiteral("8") : QStringLiteral("1")));
        // Whether the group begins with a separator depends on the provider's data. If it does,
        // the count stays at the one request made earlier.
        if (tab->channels()->isSeparator(0)) {
            tab->play(0);
            QTest::qWait(50);
            QCOMPARE(_requests.size(), 1);
        }
    }

    void lockedGroupAsksForThePin()
    {
        store().setAutostart(false);
        XtreamClient *c = client(QStringLiteral("demo"));
        auto tab = open(c);
        // The panel's PIN is stored by the time the user asks.
        QTRY_VERIFY(store().panelPin(c->key()).has_value());
        const int adults = groupIndex(*tab, QStringLiteral("9"));
        QVERIFY(tab->groups()->lockedAt(adults));
        // Channels of a locked group are missing from All too, where -1 means not found.
        QCOMPARE(tab->channels()->rowOf(1018), -1);
        // Focus alone does not choose a locked group.
        tab->focusGroup(adults);
        QCOMPARE(tab->selectedGroup(), QStringLiteral("*"));

        QSignalSpy dialogs(&nav(), &Navigator::dialogOpened);
        // The wrong PIN comes first and must leave the group locked; the right one follows on the
        // same tab, which shows that a failed try does not block the next.
        for (const QString &pin : {QStringLiteral("0000"), QStringLiteral("1234")}) {
            tab->chooseGroup(adults);
            // The clock is virtual, so a delay in front of the dialog runs out only when the test
            // moves it.
            Clock::get().advance(400);
            // The spy counts over both rounds, so the second dialog makes the total 2.
            QTRY_COMPARE(dialogs.size(), pin == QLatin1String("0000") ? 1 : 2);
            nav().answerDialog(dialogs.last().at(0).toInt(), pin);
            if (pin == QLatin1String("0000")) {
                QTest::qWait(50);
                QCOMPARE(tab->selectedGroup(), QStringLiteral("*"));
            }
        }
        QTRY_COMPARE(tab->selectedGroup(), QStringLiteral("9"));
        QTRY_VERIFY(tab->channels()->rowOf(1018) >= 0);
        // Unlocking keeps the group at its index and only takes the lock mark away.
        QVERIFY(!tab->groups()->lockedAt(adults));
    }

    void failedLoadOffersRetry()
    {
        store().setAutostart(false);
        // The cover is put up by hand to show that a failed load removes it; otherwise the error
        // and its retry would stay hidden.
        home().setPlayerCover(HomeNav::BlackCover);
        // The fault applies to one request only, so the retry gets a proper answer.
        _panel.call("POST", QStringLiteral("/_demo/fault?kind=get_live_streams&status=500&count=1"));
        XtreamClient *c = client(QStringLiteral("demo"));
        auto tab = std::make_unique<LiveTabState>(_env->services(), nullptr);
        tab->setClient(c);
        tab->setProfileKey(c->key());
        tab->start();
        QTRY_COMPARE(tab->load()->status(), QzLoad::Failed);
        QCOMPARE(tab->load()->error(), _env->services().texts().t(QStringLiteral("err_net")));
        QVERIFY(tab->load()->retryable());
        QCOMPARE(home().playerCover(), int(HomeNav::NoCover));
        tab->load()->retry();
        QTRY_COMPARE(tab->load()->status(), QzLoad::Ready);
        QTRY_VERIFY(tab->shownOnce());
        QVERIFY(tab->channels()->count() > 0);
    }

    void programmeNowIsAskedOncePerRow()
    {
        store().setAutostart(false);
        auto tab = open(client(QStringLiteral("demo")));
        ChannelListModel &m = *tab->channels();
        const int news = m.rowOf(1003);
        // Reading the role is what starts the request. The first read is therefore empty, and the
        // text appears in a later one.
        QCOMPARE(m.data(m.index(news), ChannelListModel::NowRole).toString(), QString());
        QTRY_VERIFY(!m.data(m.index(news), ChannelListModel::NowRole).toString().isEmpty());
        // Counting waits until no request is open, so one still on its way cannot be missed.
        QTRY_COMPARE(tab->nowPending(), 0);
        const int asked = requestsOf(QStringLiteral("get_short_epg"));
        // The wait above read the role again and again, yet a single request went out.
        QCOMPARE(asked, 1);

        // A failed request leaves the line empty and is not asked again.
        _panel.call("POST", QStringLiteral("/_demo/fault?kind=get_short_epg&status=500"));
        const int world = m.rowOf(1039);
        // Three reads of the failed row add one request in all: the count goes from 1 to 2 and
        // stays there.
        for (int pass = 0; pass < 3; ++pass) {
            QCOMPARE(m.data(m.index(world), ChannelListModel::NowRole).toString(), QString());
            // The row asks after the call that drew it: let the ask start, then end.
            QCoreApplication::processEvents();
            QTRY_COMPARE(tab->nowPending(), 0);
        }
        QCOMPARE(requestsOf(QStringLiteral("get_short_epg")), asked + 1);
        // The row that already has its programme is answered without the server, even while the
        // fault is active.
        m.data(m.index(news), ChannelListModel::NowRole);
        QCoreApplication::processEvents();
        QCOMPARE(tab->nowPending(), 0);
        QCOMPARE(requestsOf(QStringLiteral("get_short_epg")), asked + 1);
    }

    void serverTimeZoneIsStored()
    {
        store().setAutostart(false);
        XtreamClient *c = client(QStringLiteral("demo"));
        auto tab = open(c);
        // The zone arrives apart from the channel list, so the test has to wait for it. It is
        // stored per account, under "tz:" and the account key.
        QTRY_COMPARE(store().text(QStringLiteral("tz:") + c->key()), QStringLiteral("UTC"));
    }
};

QTEST_MAIN(TestLiveTab)
#include "tst_live_tab.moc"
