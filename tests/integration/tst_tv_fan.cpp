// The live player's channel list overlay on the virtual clock, with the real
// libmpv and the demo provider: opening on the playing channel, moving in the
// columns, categories with the PIN, the guide of the chosen channel, the
// navigation entries, the 30 s close and the now-programme requests.

#include "demopanel.h"
#include "testenv.h"
#include "tvtest.h"
#include "wait.h"

#include "core/clock.h"
#include "core/diag.h"
#include "core/services.h"
#include "core/store.h"
#include "features/parental/pin.h"
#include "features/player/player_router.h"
#include "features/player/tv_columns.h"
#include "features/player/tv_state.h"
#include "provider/xtream_client.h"
#include "ui/navigator.h"

#include <QSignalSpy>
#include <QtTest>

using qztest::channel;
using qztest::logCount;

// Each test opens a TvState on a rig of its own, drives it with keys, taps or direct calls, and
// reads the state back. The demo panel and its catalogue are loaded once and shared, so init()
// resets the panel before it builds the next rig. Timed steps happen by advancing Clock by hand,
// while replies from the panel and libmpv come in real time and are awaited with the QTRY_ macros.
// The helpers turn demo names and category ids into rows, so the tests do not depend on fixed
// positions.
class TestTvFan : public QObject
{
    Q_OBJECT

    DemoPanel _panel;
    qztest::DemoCatalogue _demo;
    std::unique_ptr<qztest::TvRig> _rig;

    // Over the complete list, as the browser asks: "*" holds every channel.
    PlayRequest request(QList<LiveChannel> channels, int index, const QString &group = QStringLiteral("*"))
    {
        // The first list is the one being played and may be a single category. _demo.live goes
        // along as the complete list, from which the fan can fill its other categories.
        PlayRequest r = _rig->request(std::move(channels), index, _demo.live);
        r.group = group;
        return r;
    }
    // Keeps the catalogue's order and any separator rows, because the tests compare the result
    // with pList() as a whole.
    QList<LiveChannel> category(const QString &id) const
    {
        QList<LiveChannel> out;
        for (const LiveChannel &c : _demo.live) {
            if (c.categoryId == id)
                out << c;
        }
        return out;
    }
    // An id that is not in the catalogue gives a negative row, so callers that feed the result to
    // at() must pass ids known to exist.
    int at(qint64 id) const { return qztest::positionOf(_demo.live, id); }
    // Counts in groupsOf() and not in _demo.cats: the result is compared with groupSel(), and the
    // column also has rows such as "*" and "fav" that are no panel category.
    int groupIndex(const QString &id) const
    {
        const QList<ChannelGroup> g = qztest::groupsOf(_demo.cats);
        for (int k = 0; k < g.size(); ++k) {
            if (g.at(k).id == id)
                return k;
        }
        return -1;
    }
    static int navIndex(const TvState &tv, const QString &key)
    {
        for (int k = 0; k < tv.navEntries().size(); ++k) {
            if (tv.navEntries().at(k).key == key)
                return k;
        }
        return -1;
    }
    // Each key must be accepted by the player. A failing QVERIFY returns from this helper, not
    // from the test that called it, so later checks of that test may still run and report.
    static void keys(TvState &tv, std::initializer_list<int> ks)
    {
        for (int k : ks)
            QVERIFY(tv.key(k, 0, false));
    }
    // Moves the fan to column 0 and onto an entry, and chooses it.
    static void choose(TvState &tv, const QString &key)
    {
        while (tv.fanCol() > 0)
            tv.key(Qt::Key_Left, 0, false);
        const int want = navIndex(tv, key);
        // A missing entry gives -1, which no selection can reach; without this check the loop
        // below would not end.
        QVERIFY(want >= 0);
        while (tv.navSel() != want)
            tv.key(want > tv.navSel() ? Qt::Key_Down : Qt::Key_Up, 0, false);
        tv.key(Qt::Key_Return, 0, false);
    }
    // Stands in for the view: reading these roles through data() is what makes the column ask for
    // a row's current programme. Both ends of the range are included.
    static void drawRows(TvState &tv, int from, int to)
    {
        auto *m = qobject_cast<QAbstractItemModel *>(tv.channelModel());
        for (int r = from; r <= to; ++r) {
            for (int role : {int(TvChannelColumn::LabelRole), int(TvChannelColumn::NowTitleRole), int(TvChannelColumn::HasNowRole)})
                m->data(m->index(r, 0), role);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_panel.start());
        _demo = qztest::loadCatalogue(_panel, QStringLiteral("multi"));
        // pageKeysMoveEight() and nowProgrammes() search forward through the list without a bound
        // of their own, so they need a long one.
        QVERIFY(_demo.live.size() >= 200);
    }

    // The order counts: the shared panel goes back to its initial state before a client talks to
    // it. A new rig for each test also keeps stored changes apart; categories() makes the kids
    // channel a favourite, and menuClosesTheFan() later expects it not to be one.
    void init()
    {
        Diag::reset();
        _panel.call("POST", QStringLiteral("/_demo/reset"));
        _rig = std::make_unique<qztest::TvRig>(_panel, _demo, QStringLiteral("multi"));
        // The list is known: the client knows whether there is radio.
        QVERIFY(!qztest::run(_rig->client().liveAll()).isEmpty());
        // navigationEntries() and navigation() count on the radio entry, so a catalogue without
        // radio stops here and not with a puzzling difference there.
        QVERIFY(_rig->client().hasRadio());
    }

    void cleanup() { _rig.reset(); }

    void opensOnThePlayingChannel()
    {
        const QList<LiveChannel> news = category(QStringLiteral("1"));
        const int world = qztest::positionOf(news, _demo.id("world_news"));
        auto tv = _rig->open(request(news, world, QStringLiteral("1")));
        // The spy must exist before Return is pressed, since the columns are centred while the fan
        // opens.
        QSignalSpy centre(tv.get(), &TvState::centreColumn);
        QVERIFY(tv->infoOn());
        keys(*tv, {Qt::Key_Return});
        QVERIFY(tv->fanOn());
        QVERIFY(!tv->infoOn());
        QCOMPARE(tv->fanCol(), 2);
        QCOMPARE(tv->groupSel(), groupIndex(QStringLiteral("1")));
        QCOMPARE(tv->chanSel(), world);
        QCOMPARE(tv->pGroup(), QStringLiteral("1"));
        QCOMPARE(tv->pList(), news);
        QCOMPARE(tv->navSel(), navIndex(*tv, QStringLiteral("live")));
        // Both columns are centred on their selections at once.
        QVERIFY(centre.contains(QVariantList{1, tv->groupSel(), false}));
        QVERIFY(centre.contains(QVariantList{2, world, false}));
        // The guide of the chosen channel comes 250 ms later, on the programme running now.
        Clock::get().advance(TvState::guideMs - 1);
        // At 249 ms there is still no guide. The next millisecond completes the delay, and the
        // QTRY_ check then leaves time for the answer to arrive.
        QVERIFY(!tv->epgChannel());
        Clock::get().advance(1);
        QTRY_VERIFY(tv->epgChannel());
        QCOMPARE(tv->epgChannel()->streamId, _demo.id("world_news"));
        QVERIFY(!tv->epgList().isEmpty());
        // The selected row must be the programme on air, and the detail title must follow that
        // same row.
        QVERIFY(tv->epgList().at(tv->epgSel()).isNow());
        QCOMPARE(tv->detailTitle(), tv->epgList().at(tv->epgSel()).title);
    }

    // The keys are compared in order, so this fixes the layout of the column as well as its
    // content. With navHome set, "home" comes in front and shifts the rest, which is why
    // navIndex() searches by key.
    void navigationEntries()
    {
        PlayRequest r = request(_demo.live, 1);
        auto tv = _rig->open(r);
        QStringList keysSeen;
        for (const auto &n : tv->navEntries())
            keysSeen << n.key;
        QCOMPARE(keysSeen, QStringList({"live", "radio", "movies", "series", "settings", "exit"}));
        r.navHome = true;
        auto withHome = _rig->open(r);
        QCOMPARE(withHome->navEntries().first().key, QStringLiteral("home"));
        QCOMPARE(withHome->navEntries().first().label, QStringLiteral("Home"));
    }

    void pageKeysMoveEight()
    {
        int start = 1;
        // Looks for a start where the three rows visited are channels, for example 1, 9 and 17, or
        // else 2, 10 and 18. A separator on one of them would make the selection move on and spoil
        // the plain count of eight.
        while (_demo.live.at(start + 8).separator || _demo.live.at(start + 16).separator || _demo.live.at(start).separator)
            ++start;
        auto tv = _rig->open(request(_demo.live, start));
        keys(*tv, {Qt::Key_Return, Qt::Key_PageDown});
        QCOMPARE(tv->chanSel(), start + 8);
        keys(*tv, {Qt::Key_PageDown});
        QCOMPARE(tv->chanSel(), start + 16);
        keys(*tv, {Qt::Key_PageUp});
        QCOMPARE(tv->chanSel(), start + 8);
        // Moving in the fan plays nothing.
        QCOMPARE(tv->index(), start);
    }

    // In a layout "#" is a separator and "." a channel. The from and to values are rows of the
    // whole list, separators counted.
    void separatorsInTheChannelColumn_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("to");
        QTest::newRow("down skips a separator") << ".#.." << 0 << int(Qt::Key_Down) << 2;
        // From row 3 the rows 2 and 1 are both separators, so one key press goes on to row 0.
        QTest::newRow("up skips separators") << ".##." << 3 << int(Qt::Key_Up) << 0;
        // Row 2 is a separator with nothing behind it to land on, so the selection stays on row 1.
        QTest::newRow("a separator at the end keeps the selection") << "..#" << 1 << int(Qt::Key_Down) << 1;
        QTest::newRow("a separator at the start keeps the selection") << "#.." << 1 << int(Qt::Key_Up) << 1;
        // 5 + 8 = 13 lies past the last row, 10, so the jump is cut short there.
        QTest::newRow("page down past the end stops on the last") << "..........." << 5 << int(Qt::Key_PageDown) << 10;
    }
    void separatorsInTheChannelColumn()
    {
        QFETCH(QString, layout);
        QFETCH(int, from);
        QFETCH(int, key);
        QFETCH(int, to);
        QList<LiveChannel> list;
        for (int k = 0; k < layout.size(); ++k)
            list << channel(920000 + k, k + 1, QStringLiteral("C%1").arg(k), layout.at(k) == QLatin1Char('#'));
        // The group is "*", yet the column shows the list handed over here and not _demo.live;
        // that is why the keys move through the layout.
        auto tv = _rig->open(request(list, from));
        keys(*tv, {Qt::Key_Return, key});
        QCOMPARE(tv->chanSel(), to);
    }

    void arrowRight_data()
    {
        QTest::addColumn<bool>("radioMode");
        QTest::addColumn<bool>("guide");
        QTest::addColumn<int>("column");
        QTest::newRow("a guide") << false << true << 3;
        QTest::newRow("an empty guide") << false << false << 2;
        // The guide has programmes here too, which the test checks, so it is radio mode by itself
        // that keeps the arrow out of column 3.
        QTest::newRow("radio") << true << true << 2;
    }
    void arrowRight()
    {
        QFETCH(bool, radioMode);
        QFETCH(bool, guide);
        QFETCH(int, column);
        QList<LiveChannel> list;
        if (radioMode)
            list = {_demo.live.at(at(_demo.id("radio_one"))), _demo.live.at(at(_demo.id("radio_two")))};
        else if (guide)
            list = {_demo.live.at(at(_demo.id("news")))};
        else
            list = {channel(930001, 1, QStringLiteral("No guide"))};
        auto tv = _rig->open(request(list, 0));
        QCOMPARE(tv->radioMode(), radioMode);
        keys(*tv, {Qt::Key_Return});
        Clock::get().advance(TvState::guideMs);
        // epgChannel() is set for an empty guide as well, so the same wait serves the three rows
        // of data.
        QTRY_VERIFY(tv->epgChannel());
        QCOMPARE(tv->epgList().isEmpty(), !guide);
        keys(*tv, {Qt::Key_Right});
        QCOMPARE(tv->fanCol(), column);
        // Pressing Right once more shows that the column reached is the last one.
        keys(*tv, {Qt::Key_Right});
        QCOMPARE(tv->fanCol(), column);
        // Four presses are more than the way back from column 3 needs; the surplus must stop at
        // column 0.
        keys(*tv, {Qt::Key_Left, Qt::Key_Left, Qt::Key_Left, Qt::Key_Left});
        QCOMPARE(tv->fanCol(), 0);
        keys(*tv, {Qt::Key_Right, Qt::Key_Right});
        QCOMPARE(tv->fanCol(), 2);
    }

    void guideOfAnEarlierSelectionIsDropped()
    {
        const qint64 news = _demo.id("news"), sport = _demo.id("sport_1080p");
        auto tv = _rig->open(request(_demo.live, at(news)));
        // Waits for the guide of the playing channel first, so that the sport guide is the one
        // under way later on.
        QTRY_VERIFY(tv->epgCached(news));
        keys(*tv, {Qt::Key_Return});
        // The selection moves on before the sport guide has arrived.
        keys(*tv, {Qt::Key_Down});
        Clock::get().advance(TvState::guideMs);
        QCOMPARE(tv->pList().at(tv->chanSel()).streamId, sport);
        // The clock stands still during these moves, so the delay for the new selection has not
        // run out and the sport request is the one still awaited.
        keys(*tv, {Qt::Key_Down, Qt::Key_Down});
        const qint64 now = tv->pList().at(tv->chanSel()).streamId;
        QTRY_VERIFY(tv->epgCached(sport));
        // The late answer goes into the cache but must not be shown. No guide at all is also
        // accepted, because the new selection's delay has yet to pass.
        QVERIFY(!tv->epgChannel() || tv->epgChannel()->streamId != sport);
        Clock::get().advance(TvState::guideMs);
        QTRY_VERIFY(tv->epgChannel());
        QCOMPARE(tv->epgChannel()->streamId, now);
    }

    void categories()
    {
        // Kids is marked before news but expected after it below, which proves that the order of
        // marking plays no part. Both writes are finished before the player opens.
        QCoro::waitFor(_rig->env().store().toggleFavorite(_rig->client().key(), _demo.id("kids")));
        QCoro::waitFor(_rig->env().store().toggleFavorite(_rig->client().key(), _demo.id("news")));
        auto tv = _rig->open(request(_demo.live, at(_demo.id("news"))));
        keys(*tv, {Qt::Key_Return, Qt::Key_Left});
        QCOMPARE(tv->fanCol(), 1);
        QCOMPARE(tv->groupSel(), 0);
        // Favourites in the order of the complete list.
        keys(*tv, {Qt::Key_Down});
        // Moving the selection is enough to change the previewed group and its channels; no
        // confirming key was pressed.
        QCOMPARE(tv->pGroup(), QStringLiteral("fav"));
        QCOMPARE(tv->pList().size(), 2);
        QCOMPARE(tv->pList().at(0).streamId, _demo.id("news"));
        QCOMPARE(tv->pList().at(1).streamId, _demo.id("kids"));
        // A category: its channels; the first selectable one is chosen.
        keys(*tv, {Qt::Key_Down});
        QCOMPARE(tv->pGroup(), _demo.cats.first().id);
        QCOMPARE(tv->pList(), category(_demo.cats.first().id));
        QVERIFY(tv->pList().first().separator);
        // Row 0 is a separator, so the selection starts on row 1.
        QCOMPARE(tv->chanSel(), 1);
        // The playing list stays.
        QCOMPARE(tv->list(), _demo.live);
        QCOMPARE(tv->group(), QStringLiteral("*"));
        // The locked category shows no channels; "*" leaves its channels out.
        QCOMPARE(tv->_chOf(QStringLiteral("9")), QList<LiveChannel>());
        // A negative position means the channel was not found.
        QVERIFY(qztest::positionOf(tv->_chOf(QStringLiteral("*")), _demo.id("adult")) < 0);
        // Confirm moves on to the channels.
        keys(*tv, {Qt::Key_Return});
        QCOMPARE(tv->fanCol(), 2);
    }

    // The first round gives a wrong PIN and the second the valid one, from the same place in the
    // fan. It relies on the service's code being different from "0000".
    void lockedCategoryAsksForThePin()
    {
        Navigator &nav = _rig->env().navigator();
        QSignalSpy dialogs(&nav, &Navigator::dialogOpened);
        auto tv = _rig->open(request(_demo.live, at(_demo.id("news"))));
        keys(*tv, {Qt::Key_Return, Qt::Key_Left});
        const int adult = groupIndex(QStringLiteral("9"));
        while (tv->groupSel() < adult)
            keys(*tv, {Qt::Key_Down});
        QCOMPARE(tv->pList(), QList<LiveChannel>());
        const QString pin = _rig->services().get<Pin>().code(_rig->client());
        for (const QString &answer : {QStringLiteral("0000"), pin}) {
            keys(*tv, {Qt::Key_Return});
            Clock::get().advance(350);
            // The spy counts over both rounds: one dialog after the first Return, two after the
            // second.
            QTRY_COMPARE(dialogs.size(), answer == pin ? 2 : 1);
            // No closing by itself while the PIN is asked for.
            Clock::get().advance(TvState::fanMs);
            QVERIFY(tv->fanOn());
            // The first argument of dialogOpened is handed back as the dialog's id, so the answer
            // reaches the one opened last.
            nav.answerDialog(dialogs.last().at(0).toInt(), answer);
            if (answer != pin) {
                QTRY_COMPARE(tv->toast(), QStringLiteral("Wrong PIN"));
                QCOMPARE(tv->fanCol(), 1);
                QCOMPARE(tv->pList(), QList<LiveChannel>());
            }
        }
        QTRY_COMPARE(tv->fanCol(), 2);
        QCOMPARE(tv->pGroup(), QStringLiteral("9"));
        QCOMPARE(tv->pList().first().streamId, _demo.id("adult"));
    }

    void playFromTheFan()
    {
        const qint64 news = _demo.id("news"), kids = _demo.id("kids");
        auto tv = _rig->open(request(category(QStringLiteral("1")), 1, QStringLiteral("1")));
        QCOMPARE(tv->channelId(), news);
        // Loading must be over first; otherwise the same check after the fan closes could not tell
        // whether playback went on undisturbed.
        QTRY_VERIFY_WITH_TIMEOUT(!tv->loading(), 20000);
        // The channel playing: the fan closes, playback goes on.
        keys(*tv, {Qt::Key_Return, Qt::Key_Return});
        QVERIFY(!tv->fanOn());
        QVERIFY(!tv->loading());
        // The space after the id keeps a longer id that begins with the same digits from being
        // counted. One match means that choosing the playing channel did not start it again.
        QCOMPARE(logCount(QStringLiteral("win play %1 ").arg(news)), 1);
        // Another category's channel: its list becomes the playing list.
        keys(*tv, {Qt::Key_Return, Qt::Key_Left});
        while (tv->pGroup() != QLatin1String("*"))
            keys(*tv, {Qt::Key_Up});
        keys(*tv, {Qt::Key_Right});
        // The row is looked up in the previewed list, because "*" leaves out locked channels and
        // its rows can differ from those of _demo.live.
        const int row = qztest::positionOf(tv->pList(), kids);
        // The first tap on a row selects it; the second, on the row now selected, plays it and
        // closes the fan.
        tv->tapChannel(row);
        QCOMPARE(tv->chanSel(), row);
        tv->tapChannel(row);
        QVERIFY(!tv->fanOn());
        QCOMPARE(tv->channelId(), kids);
        QCOMPARE(tv->group(), QStringLiteral("*"));
        QCOMPARE(tv->index(), row);
        // The playing list is now the visible part of the complete list, without the locked
        // channels.
        QCOMPARE(tv->list(), _rig->services().get<Pin>().visibleAll(_demo.live));
    }

    void navigation_data()
    {
        QTest::addColumn<bool>("radioMode");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("action"); // "" the player stays
        QTest::newRow("movies") << false << "movies" << "movies";
        QTest::newRow("series") << false << "series" << "series";
        QTest::newRow("settings") << false << "settings" << "settings";
        QTest::newRow("radio while watching TV") << false << "radio" << "radio";
        QTest::newRow("live TV while watching TV") << false << "live" << "";
        QTest::newRow("live TV in radio mode") << true << "live" << "live";
        QTest::newRow("radio in radio mode") << true << "radio" << "";
    }
    // Choosing the mode the player is already in moves the fan on to the categories. Other entries
    // close the player and hand the choice back as an action. Group "4" is passed in for both
    // modes to see it returned unchanged.
    void navigation()
    {
        QFETCH(bool, radioMode);
        QFETCH(QString, entry);
        QFETCH(QString, action);
        const QList<LiveChannel> list = radioMode ? QList<LiveChannel>{_demo.live.at(at(_demo.id("radio_one")))}
                                                  : QList<LiveChannel>{_demo.live.at(at(_demo.id("kids")))};
        auto tv = _rig->open(request(list, 0, QStringLiteral("4")));
        keys(*tv, {Qt::Key_Return});
        choose(*tv, entry);
        if (action.isEmpty()) {
            QVERIFY(tv->fanOn());
            QCOMPARE(tv->fanCol(), 1);
            QVERIFY(!tv->isClosed());
            return;
        }
        QVERIFY(tv->isClosed());
        // Read after the check for a closed player, since the result is dereferenced without a
        // test of its own.
        const PlayResult r = tv->result()->value<PlayResult>();
        QCOMPARE(r.channelId, list.first().streamId);
        QCOMPARE(r.group, QStringLiteral("4"));
        QCOMPARE(r.action, action);
    }

    void backInTheFan_data()
    {
        QTest::addColumn<bool>("root");
        QTest::newRow("main screen") << true;
        QTest::newRow("over the browser") << false;
    }
    void backInTheFan()
    {
        QFETCH(bool, root);
        PlayRequest r = request(_demo.live, 1);
        r.root = root;
        auto tv = _rig->open(r);
        // In the category column Back closes just the fan, whether or not the player is the main
        // screen.
        keys(*tv, {Qt::Key_Return, Qt::Key_Left, Qt::Key_Escape});
        QVERIFY(!tv->fanOn());
        keys(*tv, {Qt::Key_Return, Qt::Key_Left, Qt::Key_Left, Qt::Key_Escape});
        // From the navigation column Back leaves the player when it lies over the browser. As the
        // main screen it has nothing behind it, so it stays open and shows the exit box.
        QCOMPARE(tv->isClosed(), !root);
        if (!root) {
            QCOMPARE(tv->result()->value<PlayResult>().action, QString());
            return;
        }
        QVERIFY(tv->exitOn());
        QCOMPARE(tv->exitSel(), 1);
        QVERIFY(tv->fanOn());
        // Back closes the box; the fan stays in its navigation column.
        keys(*tv, {Qt::Key_Escape});
        QVERIFY(!tv->exitOn());
        QVERIFY(tv->fanOn());
        QCOMPARE(tv->fanCol(), 0);
        // The fan closing by itself takes the box with it.
        keys(*tv, {Qt::Key_Escape});
        QVERIFY(tv->exitOn());
        Clock::get().advance(TvState::fanMs);
        QVERIFY(!tv->fanOn());
        QVERIFY(!tv->exitOn());
    }

    void closesAfterThirtySeconds()
    {
        auto tv = _rig->open(request(_demo.live, 1));
        keys(*tv, {Qt::Key_Return});
        Clock::get().advance(TvState::fanMs - 1);
        QVERIFY(tv->fanOn());
        keys(*tv, {Qt::Key_Down});
        // The key press came at 29,999 ms and started the 30 s afresh, so at 59,998 ms the fan is
        // still open.
        Clock::get().advance(TvState::fanMs - 1);
        QVERIFY(tv->fanOn());
        // Taps do not keep it open.
        tv->tapChannel(tv->chanSel() + 1 < tv->pList().size() && !tv->pList().at(tv->chanSel() + 1).separator ? tv->chanSel() + 1 : tv->chanSel() - 1);
        // At 59,999 ms, 30 s after the last key, it closes although a tap came in between. That
        // tap went to a neighbouring row because tapping the selected one would play it and close
        // the fan for another reason.
        Clock::get().advance(1);
        QVERIFY(!tv->fanOn());
    }

    void openedAfterTheFirstFrame()
    {
        PlayRequest r = request(_demo.live, 1);
        r.openFan = true;
        auto tv = _rig->open(r);
        QVERIFY(!tv->fanOn());
        // Called directly, so the test need not wait for a real picture. The wish to open the fan
        // is used up by the first call; after Back has closed it, a second call leaves it closed.
        tv->firstFrame();
        QVERIFY(tv->fanOn());
        tv->key(Qt::Key_Escape, 0, false);
        tv->firstFrame();
        QVERIFY(!tv->fanOn());
    }

    void menuClosesTheFan()
    {
        auto tv = _rig->open(request(_demo.live, at(_demo.id("kids"))));
        keys(*tv, {Qt::Key_Return, Qt::Key_M});
        QVERIFY(tv->menuOn());
        QVERIFY(!tv->fanOn());
        QVERIFY(!tv->infoOn());
        // _menuItems() returns a list made for the state of the moment, so it is asked again after
        // the action to see the changed label.
        QList<TvMenuEntry> items = tv->_menuItems();
        QCOMPARE(items.first().label, QStringLiteral("Add to favourites"));
        items.first().action();
        QVERIFY(tv->favs().contains(_demo.id("kids")));
        QCOMPARE(tv->channelTitle(), QStringLiteral("Demo Kids  \u2605"));
        QCOMPARE(tv->_menuItems().first().label, QStringLiteral("Remove from favourites"));
        // Any key closes the menu and does nothing else.
        keys(*tv, {Qt::Key_Down});
        QVERIFY(!tv->menuOn());
        QCOMPARE(tv->channelId(), _demo.id("kids"));
    }

    void nowProgrammes()
    {
        auto tv = _rig->open(request(_demo.live, 1));
        keys(*tv, {Qt::Key_Return});
        // Eight television rows after the playing one.
        QList<qint64> wanted;
        QList<int> rows;
        // Starts behind the playing row, 1, and passes over rows that would make no request:
        // separators, radio and channels whose full guide is already cached.
        for (int r = 2; wanted.size() < 8; ++r) {
            const LiveChannel &c = _demo.live.at(r);
            if (c.separator || c.radio || tv->epgCached(c.streamId))
                continue;
            rows << r;
            wanted << c.streamId;
        }
        for (int r : rows) {
            drawRows(*tv, r, r);
            QVERIFY(tv->nowActive() <= TvState::nowRunning);
        }
        // Three run; the others wait, and the newest wish goes first.
        QCOMPARE(tv->nowActive(), TvState::nowRunning);
        // Eight wishes less three running leaves five waiting, oldest first. Each row read three
        // roles, yet each channel appears once.
        QCOMPARE(tv->nowQueue(), wanted.mid(3));
        QTRY_VERIFY(tv->nowQueue().size() < 5);
        // The next request is taken from the end: if one finishes, the queue of the 4th to 8th
        // wishes loses the 8th. What remains must therefore be the front part of the earlier
        // queue.
        QCOMPARE(tv->nowQueue(), wanted.mid(3, tv->nowQueue().size()));
        for (qint64 id : wanted)
            QTRY_VERIFY(tv->nowCached(id));
        QCOMPARE(tv->nowActive(), 0);
        // A row drawn again asks for nothing while its programme is known.
        drawRows(*tv, rows.first(), rows.last());
        QCOMPARE(tv->nowActive(), 0);
        QVERIFY(tv->_nowOf(wanted.first()));
        auto *m = qobject_cast<QAbstractItemModel *>(tv->channelModel());
        QCOMPARE(m->data(m->index(rows.first(), 0), TvChannelColumn::NowTitleRole).toString(),
                 tv->_nowOf(wanted.first())->title);
        // Radio rows never ask.
        const int radio = at(_demo.id("radio_one"));
        drawRows(*tv, radio, radio);
        QVERIFY(!tv->nowCached(_demo.id("radio_one")));
        QCOMPARE(tv->nowActive(), 0);
    }

    // nowProgrammes() tries a radio row among television channels; here the player itself is in
    // radio mode and the rows drawn are radio throughout.
    void noShortGuidesInRadioMode()
    {
        QList<LiveChannel> radios;
        for (const LiveChannel &c : _demo.live) {
            if (c.radio)
                radios << c;
        }
        QVERIFY(radios.size() >= 2);
        auto tv = _rig->open(request(radios, 0, QStringLiteral("8")));
        keys(*tv, {Qt::Key_Return});
        drawRows(*tv, 0, int(radios.size()) - 1);
        QCOMPARE(tv->nowActive(), 0);
        for (const LiveChannel &c : radios)
            QVERIFY(!tv->nowCached(c.streamId));
    }

    // Widths for a window 1280 wide, where 0 hides a column. With the channels or the guide active
    // they fill the window: 192 + 358.4 + 345.6 + 384 = 1280. Navigation and categories take 84 +
    // 256 + 409.6 = 749.6 and leave the rest free. Radio keeps this narrow layout even in the
    // channel column.
    void widths_data()
    {
        QTest::addColumn<bool>("radioMode");
        QTest::addColumn<int>("column");
        QTest::addColumn<QList<qreal>>("widths");
        QTest::newRow("navigation") << false << 0 << QList<qreal>{84, 256, 409.6, 0, 0};
        QTest::newRow("categories") << false << 1 << QList<qreal>{84, 256, 409.6, 0, 0};
        QTest::newRow("channels") << false << 2 << QList<qreal>{0, 192, 358.4, 345.6, 384};
        QTest::newRow("guide") << false << 3 << QList<qreal>{0, 0, 281.6, 384, 614.4};
        QTest::newRow("radio, channels") << true << 2 << QList<qreal>{84, 256, 409.6, 0, 0};
    }
    void widths()
    {
        QFETCH(bool, radioMode);
        QFETCH(int, column);
        QFETCH(QList<qreal>, widths);
        const QList<LiveChannel> list = radioMode ? QList<LiveChannel>{_demo.live.at(at(_demo.id("radio_one")))}
                                                  : QList<LiveChannel>{_demo.live.at(1)};
        auto tv = _rig->open(request(list, 0));
        // The column is passed as an argument, so the fan need not be opened or moved first.
        const QList<qreal> got = tv->fanWidths(1280, column);
        QCOMPARE(got.size(), widths.size());
        // Compared with a tolerance, since values such as 409.6 have no exact binary form.
        for (int k = 0; k < got.size(); ++k)
            QVERIFY2(qAbs(got.at(k) - widths.at(k)) < 0.01, qPrintable(QStringLiteral("column %1: %2").arg(k).arg(got.at(k))));
    }
};

// The class with Q_OBJECT is declared in a .cpp file, so its generated moc code has to be included
// at the end.
QTEST_MAIN(TestTvFan)
#include "tst_tv_fan.moc"
