// The home tab's controller without a window, against the demo provider over
// loopback: the rows it builds from the live list and the stored lists, the
// programme now on air of a card, and playing a card through the player
// routing (the test plays the player: it closes the player's screen with
// the result a player gives).
#include "core/clock.h"
#include "core/i18n.h"
#include "core/services.h"
#include "core/store.h"
#include "demopanel.h"
#include "features/home/home_tab.h"
#include "features/parental/pin.h"
#include "features/parental/pin_dialog.h"
#include "features/player/player_router.h"
#include "provider/xtream_client.h"
#include "testenv.h"
#include "ui/loader.h"
#include "ui/navigator.h"
#include "wait.h"

#include <QSignalSpy>
#include <QTest>
#include <QUrlQuery>

namespace {

// The id doubles as number and name, so a mismatch in a test points straight at the channel:
// channel(3, "b") is "Channel 3", number 3, in category b.
LiveChannel channel(qint64 id, const QString &category, bool separator = false, bool radio = false)
{
    LiveChannel c;
    c.streamId = id;
    c.num = id;
    c.name = QStringLiteral("Channel %1").arg(id);
    c.categoryId = category;
    c.separator = separator;
    c.radio = radio;
    return c;
}

// Ids keep the order of the list, so comparing two results checks order and length as well as
// which channels are present.
QList<qint64> ids(const QList<LiveChannel> &list)
{
    QList<qint64> out;
    for (const LiveChannel &c : list)
        out << c.streamId;
    return out;
}

QList<qint64> ids(const HomeRowModel &row)
{
    return ids(row.channels());
}

} // namespace

// One panel serves the whole run, while init() gives each test new services, a new client and so
// an empty store. A test fills the stored lists first, then opens the tab and waits for its load.
class TestHomeTab : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoPanel> _panel;
    // Set when the test object is built, before init() creates any services, and declared ahead of
    // _env so that it also outlives them. The PIN dialog below is answered with the same digits.
    qztest::EnvVar _fallbackPin{"QZ_FALLBACK_PIN", QByteArray("5174")};
    std::unique_ptr<qztest::TestServices> _env;
    // Owned here: openTab() hands the tab a raw pointer. The tabs are locals of the tests, so they
    // are gone before cleanup() resets the client.
    std::unique_ptr<XtreamClient> _client;
    // The stored lists are written under this key and the tab is given the same one; with another
    // key the tab would not find them.
    QString _key;

    Store &store() { return _env->store(); }
    // Client and key are set before start(). The tab comes back with its load still running, so
    // callers wait with loaded() before they look at the rows.
    std::unique_ptr<HomeTabState> openTab()
    {
        auto tab = std::make_unique<HomeTabState>(_env->services());
        tab->setClient(_client.get());
        tab->setProfileKey(_key);
        tab->start();
        return tab;
    }
    // Hands the outcome back instead of checking it here, because QVERIFY returns only from the
    // function it stands in and the test itself has to stop.
    bool loaded(HomeTabState &tab)
    {
        return qztest::waitFor([&] { return tab.load()->status() == QzLoad::Ready; });
    }
    // Each write is finished before the next begins, which fixes the order: watched({1006, 1003})
    // reads back as 1003, 1006.
    void watched(const QList<qint64> &newestLast)
    {
        for (qint64 id : newestLast)
            QCoro::waitFor(store().addRecent(_key, id));
    }
    // The marks go through a toggle, so name each id only once per test.
    void favorite(const QList<qint64> &list)
    {
        for (qint64 id : list)
            QCoro::waitFor(store().toggleFavorite(_key, id));
    }
    // Counts the requests in the panel's log that match both the action and the stream id, so
    // questions about other channels do not disturb the number.
    int shortEpgRequests(qint64 id) const
    {
        int n = 0;
        for (const QJsonValue &v : _panel->requests()) {
            const QString target = v.toObject().value(QStringLiteral("target")).toString();
            // The logged target has no scheme or host. With a made-up host in front, QUrl can
            // split off the query.
            const QUrlQuery q(QUrl(QStringLiteral("http://panel") + target).query());
            if (q.queryItemValue(QStringLiteral("action")) == QLatin1String("get_short_epg")
                && q.queryItemValue(QStringLiteral("stream_id")) == QString::number(id))
                ++n;
        }
        return n;
    }

private slots:
    void initTestCase()
    {
        _panel = std::make_unique<DemoPanel>();
        QVERIFY(_panel->start());
    }

    void init()
    {
        // The panel's guide runs on true time: so does the virtual clock here.
        _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock,
                                                      QDateTime::currentMSecsSinceEpoch());
        _client = std::make_unique<XtreamClient>(_panel->base(), QStringLiteral("demo"), QStringLiteral("demo"));
        _key = _client->key();
    }

    void cleanup()
    {
        // The reverse of the order in init(): the client goes while the services still exist.
        _client.reset();
        _env.reset();
    }

    // The first three columns are what homeRows() is given, the last three what it must return.
    void rows_data()
    {
        QTest::addColumn<QSet<QString>>("locked");
        QTest::addColumn<QList<qint64>>("recent");
        QTest::addColumn<QList<qint64>>("favorites");
        QTest::addColumn<QList<qint64>>("visible");
        QTest::addColumn<QList<qint64>>("recentRow");
        QTest::addColumn<QList<qint64>>("favoriteRow");
        // The list: a heading (1) and 2 in "a", 3 in "b", 4 and the radio station 5 in "c".
        const QList<qint64> all{1, 2, 3, 4, 5};
        // Stored as 5, 2, the favourites come out as 2, 5, the order of the channel list; the
        // recent row keeps its stored order 4, 3, 2.
        QTest::newRow("nothing locked") << QSet<QString>{} << QList<qint64>{4, 3, 2} << QList<qint64>{5, 2}
                                        << all << QList<qint64>{4, 3, 2} << QList<qint64>{2, 5};
        // With "b" locked, 3 disappears from all three results, and 99 is dropped because no
        // channel has that id: 3, 4, 99, 2 becomes 4, 2.
        QTest::newRow("a locked category") << QSet<QString>{"b"} << QList<qint64>{3, 4, 99, 2} << QList<qint64>{3, 4}
                                           << QList<qint64>{1, 2, 4, 5} << QList<qint64>{4, 2} << QList<qint64>{4};
        // Heading 1 stays in the visible list but is left out of both rows; the radio station 5
        // may be a card.
        QTest::newRow("headings never become cards") << QSet<QString>{} << QList<qint64>{1, 5} << QList<qint64>{1}
                                                     << all << QList<qint64>{5} << QList<qint64>{};
        // Locking "a" takes its heading away together with channel 2, so no heading is left
        // without channels.
        QTest::newRow("nothing stored") << QSet<QString>{"a"} << QList<qint64>{} << QList<qint64>{}
                                        << QList<qint64>{3, 4, 5} << QList<qint64>{} << QList<qint64>{};
    }
    void rows()
    {
        QFETCH(QSet<QString>, locked);
        QFETCH(QList<qint64>, recent);
        QFETCH(QList<qint64>, favorites);
        QFETCH(QList<qint64>, visible);
        QFETCH(QList<qint64>, recentRow);
        QFETCH(QList<qint64>, favoriteRow);
        const QList<LiveChannel> list{channel(1, "a", true), channel(2, "a"), channel(3, "b"), channel(4, "c"),
                                      channel(5, "c", false, true)};
        const HomeRows r = homeRows(list, locked, recent, favorites);
        QCOMPARE(ids(r.visible), visible);
        QCOMPARE(ids(r.recent), recentRow);
        QCOMPARE(ids(r.favorites), favoriteRow);
    }

    // The tab opened here stays open to the end: the unlocking must reach its rows without a
    // second start().
    void loadShowsTheStoredChannels()
    {
        // Demo: 1003 News, 1006 Sports, 1009 a radio station, 1018 adult, 1039 News.
        watched({1006, 1018, 1003, 1009, 424242});
        favorite({1039, 1006, 1018});
        auto tab = openTab();
        QCOMPARE(tab->load()->status(), QzLoad::Loading);
        QVERIFY(loaded(*tab));
        QVERIFY(!tab->empty());
        // Newest first; the locked and the unknown channel left out.
        QCOMPARE(ids(*tab->recent()), (QList<qint64>{1009, 1003, 1006}));
        // In category order, not in the order they were marked.
        QCOMPARE(ids(*tab->favorites()), (QList<qint64>{1039, 1006}));
        // Index 1 is 1003, the second newest; its title puts a number and two spaces before the
        // name.
        QCOMPARE(tab->recent()->data(tab->recent()->index(1), HomeRowModel::TitleRole).toString(),
                 QStringLiteral("2  Demo News"));
        QVERIFY(tab->recent()->data(tab->recent()->index(0), HomeRowModel::RadioRole).toBool());
        // Locked categories are no groups of the player.
        for (const ChannelGroup &g : tab->groups())
            QVERIFY2(!g.label.contains(QStringLiteral("ADULT"), Qt::CaseInsensitive), qPrintable(g.label));
        QCOMPARE(tab->groups().at(0), (ChannelGroup{"*", "All"}));
        QCOMPARE(tab->groups().at(1), (ChannelGroup{"fav", "★ Favorites"}));

        // Once the adult category is opened by its PIN (in the live browser),
        // its channel comes back.
        const QList<Category> cats = qztest::run(_client->liveCategories());
        // The check after the search tests for end() first, so a missing category fails the test
        // and is never dereferenced.
        const auto adult = std::find_if(cats.begin(), cats.end(), [](const Category &c) { return c.id == QLatin1String("9"); });
        QVERIFY(adult != cats.end() && adult->adult);
        Navigator &nav = _env->navigator();
        QSignalSpy dialogs(&nav, &Navigator::dialogOpened);
        // Shared with the coroutine, which may still be running if a check fails and the test
        // returns early. An empty optional means "not answered yet", which a plain bool could not
        // tell from a refusal.
        auto opened = std::make_shared<std::optional<bool>>();
        // Everything is passed as a parameter and nothing captured: parameters are moved into the
        // coroutine's frame, while captures would die with the temporary lambda at the end of this
        // statement.
        [](qz::Job<bool> j, std::shared_ptr<std::optional<bool>> out) -> QCoro::Task<> {
            *out = co_await std::move(j);
        }(_env->services().get<Pin>().unlock(_client.get(), *adult), opened);
        // The dialog opens after a delay on the virtual clock, so the test has to move the time on
        // itself.
        Clock::get().advance(PinDialogState::openDelayMs);
        QTRY_COMPARE(dialogs.count(), 1);
        nav.answerDialog(dialogs.at(0).at(0).toInt(), QStringLiteral("5174"));
        QTRY_VERIFY(opened->has_value());
        QVERIFY(**opened);
        // 1018 returns to its stored place between 1003 and 1006, not to the front. The favourites
        // are then compared without waiting, so both rows must change in the same step.
        QTRY_COMPARE(ids(*tab->recent()), (QList<qint64>{1009, 1003, 1018, 1006}));
        QCOMPARE(ids(*tab->favorites()), (QList<qint64>{1039, 1006, 1018}));
    }

    // The panel serves its channels here too: empty() goes by the two rows of cards, not by the
    // loaded list.
    void nothingStoredInvitesToLiveTv()
    {
        auto tab = openTab();
        QVERIFY(loaded(*tab));
        QVERIFY(tab->empty());
        QCOMPARE(tab->recent()->count(), 0);
        QCOMPARE(tab->favorites()->count(), 0);
    }

    void aFailedLoadShowsTheErrorWithoutRetry()
    {
        // Replaces the client from init() before the tab sees it. Port 1 of the loopback address
        // normally has no listener, so the connection is refused instead of running into a
        // timeout.
        _client = std::make_unique<XtreamClient>(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("demo"),
                                                 QStringLiteral("demo"));
        auto tab = openTab();
        QVERIFY(qztest::waitFor([&] { return tab->load()->status() == QzLoad::Failed; }));
        QCOMPARE(tab->load()->error(), _env->services().texts().t(QStringLiteral("err_net")));
        QVERIFY(!tab->load()->retryable());
    }

    void nowOnAirIsAskedOncePerCard()
    {
        watched({1003});
        auto tab = openTab();
        QVERIFY(loaded(*tab));
        HomeRowModel &row = *tab->recent();
        tab->askNow(1003);
        QVERIFY(qztest::waitFor([&] { return !row.data(row.index(0), HomeRowModel::NowRole).toString().isEmpty(); }));
        tab->askNow(1003);
        // Gives a second request, if one were wrongly queued, the chance to go out before the log
        // is counted.
        QCoreApplication::processEvents();
        QCOMPARE(shortEpgRequests(1003), 1);
    }

    void playingACard_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("card");
        QTest::newRow("recently watched") << "*" << 1;
        QTest::newRow("favourites") << "fav" << 1;
    }
    void playingACard()
    {
        QFETCH(QString, group);
        QFETCH(int, card);
        // Newest first this makes 1003, 1006, 1030, so card 1 of the recent row is 1006.
        watched({1030, 1006, 1003});
        favorite({1039, 1027, 1009});
        Navigator &nav = _env->navigator();
        nav.registerScreen(PlayerRouter::tvScreen, QUrl(QStringLiteral("qrc:/test/player.qml")));
        QList<PlayRequest> asked;
        connect(&_env->services().get<PlayerRouter>(), &PlayerRouter::opening, this,
                [&asked](const PlayRequest &r) { asked << r; });
        auto tab = openTab();
        QVERIFY(loaded(*tab));
        QSignalSpy action(tab.get(), &HomeTabState::action);
        const bool fav = group == QLatin1String("fav");
        // Copied before playing, because playing moves the chosen channel to the front of the
        // recent row and card 1 would then be another channel.
        const QList<LiveChannel> row = (fav ? tab->favorites() : tab->recent())->channels();
        const qint64 chosen = row.at(card).streamId;

        tab->play(group, card);
        QTRY_COMPARE(asked.size(), 1);
        const PlayRequest &r = asked.first();
        QCOMPARE(r.client.data(), _client.get());
        // A favourite is played within the favourites row, but a recent card within all visible
        // channels. The index in the request therefore counts in that longer list and need not
        // equal the card's number.
        QCOMPARE(ids(r.channels), fav ? ids(row) : ids(tab->visible()));
        QCOMPARE(r.channels.at(r.index).streamId, chosen);
        QCOMPARE(ids(r.all), ids(tab->visible()));
        QCOMPARE(r.group, group);
        QCOMPARE(r.groups, tab->groups());
        QVERIFY(r.navHome);
        QCOMPARE(r.profileKey, _key);
        // The radio stations are among all visible channels; headings too.
        QVERIFY(ids(r.all).contains(1009));
        QVERIFY(ids(r.all).contains(1000));
        // Stored before the player opens.
        QCOMPARE(store().lastChannel(_key), chosen);
        QCOMPARE(store().recent(_key).first(), chosen);

        // The player closes on another channel with an action.
        QCOMPARE(nav.idOf(nav.top()), PlayerRouter::tvScreen);
        // Channel, group and action, in this order. The checks after the signal do not wait, so
        // the tab must have stored channel and group before it emits the action.
        nav.close(nav.top(), QVariant::fromValue(PlayResult{1015, QStringLiteral("3"), QStringLiteral("settings")}));
        QTRY_COMPARE(action.count(), 1);
        QCOMPARE(action.at(0).at(0).toString(), QStringLiteral("settings"));
        QCOMPARE(store().lastChannel(_key), 1015);
        QCOMPARE(store().lastGroup(_key), QStringLiteral("3"));
        QCOMPARE(ids(*tab->recent()).first(), 1015);
    }

    // Going back closes the player without a result: the channel and group stored by play() stay,
    // and no action is emitted.
    void aPlayerClosedWithoutResultChangesNothingMore()
    {
        watched({1003, 1006});
        Navigator &nav = _env->navigator();
        nav.registerScreen(PlayerRouter::tvScreen, QUrl(QStringLiteral("qrc:/test/player.qml")));
        auto tab = openTab();
        QVERIFY(loaded(*tab));
        QSignalSpy action(tab.get(), &HomeTabState::action);
        tab->play(QStringLiteral("*"), 1); // 1003
        // Wait until the player is on top; going back earlier would act on whatever screen is
        // there.
        QTRY_COMPARE(nav.idOf(nav.top()), PlayerRouter::tvScreen);
        nav.back(nav.top());
        QTRY_COMPARE(ids(*tab->recent()).first(), 1003);
        QCOMPARE(action.count(), 0);
        QCOMPARE(store().lastGroup(_key), QStringLiteral("*"));
    }
};

QTEST_MAIN(TestHomeTab)
#include "tst_home_tab.moc"
