// The live player's controller on the virtual clock, with the real libmpv
// and the demo provider: opening, zapping, channel numbers, the info bar and
// toasts, the guide cache, failures and retries, Back, and the routing of
// showPlayer.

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
#include "features/player/tv_state.h"
#include "provider/xtream_client.h"
#include "ui/navigator.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QtTest>

using qztest::channel;
using qztest::logCount;

// Keys, wheel steps and engine signals drive a TvState, and the outcome is read from its
// accessors, the diagnostic log and the panel's record of requests. Each test starts with a
// cleared log, a reset panel and a new rig, whose open() gives a running player while make()
// leaves the call of open() to the test. Clock::get().advance() steps the timers, so limits can be
// checked to the millisecond. The QTRY_ macros wait in real time for what libmpv and the panel
// deliver. The last two tests go through PlayerRouter and Navigator and tie the player to a pushed
// screen by its key.
class TestTvState : public QObject
{
    Q_OBJECT

    DemoPanel _panel;
    qztest::DemoCatalogue _demo;
    std::unique_ptr<qztest::TvRig> _rig;

    // The numbers 1 … n, channel ids 900 000 + number (unknown to the panel).
    static QList<LiveChannel> numbered(int n)
    {
        QList<LiveChannel> out;
        for (int k = 1; k <= n; ++k)
            out << channel(900000 + k, k, QStringLiteral("Channel %1").arg(k));
        return out;
    }
    // Counts how often a channel was started, from the log. The space after the id keeps a short
    // id from matching a longer one that begins with the same digits.
    static int plays(qint64 id) { return logCount(QStringLiteral("win play %1 ").arg(id)); }
    // Counts what the panel received, so a guide served from the player's cache adds nothing. Each
    // request adds the bool of its match, 0 or 1.
    int guideRequests(qint64 id, const char *action) const
    {
        int n = 0;
        for (const QJsonValue &v : _panel.requests(2000)) {
            const QJsonObject r = v.toObject();
            n += r.value(QLatin1String("action")).toString() == QLatin1String(action)
                 && r.value(QLatin1String("target")).toString().contains(QStringLiteral("stream_id=%1").arg(id));
        }
        return n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_panel.start());
        _demo = qztest::loadCatalogue(_panel, QStringLiteral("multi"));
        QVERIFY(_demo.live.size() >= 200);
    }

    void init()
    {
        Diag::reset();
        // The panel is shared by the tests, and some of them set faults on it, so it is reset
        // before each one.
        _panel.call("POST", QStringLiteral("/_demo/reset"));
        _rig = std::make_unique<qztest::TvRig>(_panel, _demo, QStringLiteral("multi"));
    }

    void cleanup() { _rig.reset(); }

    void indexBeyondTheListStartsTheLast()
    {
        auto tv = _rig->make(_rig->request(numbered(5), 42));
        // The index is already clamped when the player is made, before open(): 42 in a list of 5
        // becomes 4, which is id 900005.
        QCOMPARE(tv->index(), 4);
        tv->open();
        QCOMPARE(tv->channelId(), qint64(900005));
        QCOMPARE(plays(900005), 1);
        QVERIFY(tv->loading());
        QVERIFY(tv->infoOn());
    }

    void zap_data()
    {
        // from and to are positions in the layout counted from 0; direction 1 is sent as Down and
        // -1 as Up.
        QTest::addColumn<QString>("layout"); // '#' a separator, '.' a channel
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("direction");
        QTest::addColumn<int>("to");
        QTest::newRow("next") << "...." << 1 << 1 << 2;
        QTest::newRow("past the last wraps to the first") << "...." << 3 << 1 << 0;
        QTest::newRow("before the first wraps to the last") << "...." << 0 << -1 << 3;
        QTest::newRow("a separator down is skipped") << ".#.." << 0 << 1 << 2;
        QTest::newRow("a separator up is skipped") << ".##." << 3 << -1 << 0;
        // From 2 down: 3 is a separator, the search wraps to 0, which is one too, and ends at 1.
        QTest::newRow("separators at the end, wrapping") << "#..#" << 2 << 1 << 1;
        // From 1 up: 0 is a separator, so the search wraps to the last entry, 3.
        QTest::newRow("separators at the start, wrapping up") << "#.#." << 1 << -1 << 3;
        // With no channel to land on, the search comes round to where it began and must end there
        // instead of looping.
        QTest::newRow("only separators: the same entry") << "###" << 1 << 1 << 1;
    }
    void zap()
    {
        QFETCH(QString, layout);
        QFETCH(int, from);
        QFETCH(int, direction);
        QFETCH(int, to);
        QList<LiveChannel> list;
        for (int k = 0; k < layout.size(); ++k)
            list << channel(910000 + k, k + 1, QStringLiteral("C%1").arg(k), layout.at(k) == QLatin1Char('#'));
        auto tv = _rig->open(_rig->request(list, from));
        QVERIFY(tv->key(direction > 0 ? Qt::Key_Down : Qt::Key_Up, 0, false));
        QCOMPARE(tv->index(), to);
        // Opening plays the start entry once. If the zap lands on that same entry it is played
        // again, which makes 2; another target has been played once.
        QCOMPARE(plays(910000 + to), from == to ? 2 : 1);
    }

    void digitsTuneTheLastFour()
    {
        QList<LiveChannel> list = numbered(3);
        // Number 1234 is there as a decoy: it would be tuned if the first four digits were kept
        // instead of the last four.
        list << channel(902345, 2345, QStringLiteral("Two three four five")) << channel(901234, 1234, QStringLiteral("One two three four"));
        auto tv = _rig->open(_rig->request(list, 0));
        for (int d : {1, 2, 3, 4, 5}) {
            QVERIFY(tv->key(Qt::Key_0 + d, 0, false));
            Clock::get().advance(1000);
        }
        // The fifth digit pushes out the first, so 1, 2, 3, 4, 5 leaves 2345. Nothing is tuned
        // yet, since each digit starts the wait again.
        QCOMPARE(tv->digits(), QStringLiteral("2345"));
        QCOMPARE(tv->channelId(), qint64(900001));
        // The loop already let 1000 ms pass after the last digit. This step stops 1 ms short of
        // digitMs, and the next advance(1) reaches it.
        Clock::get().advance(TvState::digitMs - 1000 - 1);
        QCOMPARE(tv->channelId(), qint64(900001));
        Clock::get().advance(1);
        QCOMPARE(tv->digits(), QString());
        QCOMPARE(tv->channelId(), qint64(902345));
        // Keypad digits count as well.
        QVERIFY(tv->key(Qt::Key_3, Qt::KeypadModifier, true));
        // The keypad digit was sent as a key repeat and is still taken: a lone 3 tunes channel
        // number 3 after the same wait.
        Clock::get().advance(TvState::digitMs);
        QCOMPARE(tv->channelId(), qint64(900003));
    }

    void numberFoundOnlyInTheCompleteList()
    {
        // Playing the news category; channel 10 (Demo Kids) is elsewhere.
        QList<LiveChannel> news;
        for (const LiveChannel &c : _demo.live) {
            if (c.categoryId == QLatin1String("1"))
                news << c;
        }
        // The third argument is the complete list, searched when the number is not in the list
        // being played.
        auto tv = _rig->open(_rig->request(news, 1, _demo.live));
        for (int d : {1, 0})
            tv->key(Qt::Key_0 + d, 0, false);
        Clock::get().advance(TvState::digitMs);
        QCOMPARE(tv->channelId(), _demo.id("kids"));
        // Finding the number there also changes what is played through: the group becomes "*" and
        // zapping goes on in the full list as Pin lets it be seen.
        QCOMPARE(tv->group(), QStringLiteral("*"));
        QCOMPARE(tv->list(), _rig->services().get<Pin>().visibleAll(_demo.live));
        QVERIFY(tv->list().size() < _demo.live.size()); // the adult channels are left out
        // A number on a locked channel and one on a separator are not found.
        for (const auto &[digits, number] : {std::pair{QStringLiteral("7"), 7}, std::pair{QStringLiteral("9"), 9}}) {
            for (QChar d : digits)
                tv->key(Qt::Key_0 + d.digitValue(), 0, false);
            Clock::get().advance(TvState::digitMs);
            // The typed digits are dropped with a message, and the channel and its list stay as
            // they were.
            QCOMPARE(tv->toast(), QStringLiteral("No channel %1").arg(number));
            QCOMPARE(tv->channelId(), _demo.id("kids"));
        }
        Clock::get().advance(TvState::toastMs);
        QCOMPARE(tv->toast(), QString());
    }

    void infoBarTimes_data()
    {
        QTest::addColumn<bool>("keep");
        QTest::addColumn<int>("ms");
        // The times are written out here instead of taken from TvState, so a changed constant
        // shows up as a failure.
        QTest::newRow("plain") << false << 5000;
        QTest::newRow("kept") << true << 8000;
    }
    void infoBarTimes()
    {
        QFETCH(bool, keep);
        QFETCH(int, ms);
        auto tv = _rig->open(_rig->request(numbered(2), 0));
        // Opening shows the bar by itself. It has to run out first, or its own timer would mix
        // with the one under test.
        Clock::get().advance(TvState::infoMs);
        QVERIFY(!tv->infoOn());
        tv->_showInfo(keep);
        Clock::get().advance(ms - 1);
        QVERIFY(tv->infoOn());
        Clock::get().advance(1);
        QVERIFY(!tv->infoOn());
    }

    void infoBarOfAPlayingChannel()
    {
        // Demo News: its guide runs now.
        auto tv = _rig->open(_rig->requestOn("news"));
        QTRY_VERIFY_WITH_TIMEOUT(!tv->loading(), 20000);
        // The guide comes separately from the stream, so playing does not yet mean that a
        // programme is known.
        QTRY_VERIFY(tv->hasNow());
        QCOMPARE(tv->channelNum(), QStringLiteral("2"));
        // U+2013 is the dash between the start and stop times.
        QVERIFY(tv->nowTimes().contains(QChar(0x2013)));
        QVERIFY(!tv->nowTitle().isEmpty());
        QVERIFY(tv->nowProgress() >= 0 && tv->nowProgress() <= 1);
        QVERIFY(tv->nextText().startsWith(QStringLiteral("Next:  ")));
        // A favourite carries a star.
        QCoro::waitFor(_rig->env().store().toggleFavorite(_rig->client().key(), _demo.id("news")));
        // A second player is made but not opened: the star comes from the stored favourites and
        // needs no playback.
        auto fav = _rig->make(_rig->requestOn("news"));
        QCOMPARE(fav->channelTitle(), QStringLiteral("Demo News  \u2605"));
    }

    void qualityLabel_data()
    {
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("h");
        QTest::addColumn<QString>("label");
        QTest::newRow("4K") << 3840 << 2160 << "4K";
        QTest::newRow("1080p") << 1920 << 1080 << "HD";
        QTest::newRow("720p") << 1280 << 720 << "HD";
        // The step from HD to SD lies between heights 720 and 576. A size of 0 by 0 gives no label
        // at all.
        QTest::newRow("576") << 720 << 576 << "SD";
        QTest::newRow("no picture") << 0 << 0 << "";
    }
    void qualityLabel()
    {
        QFETCH(int, w);
        QFETCH(int, h);
        QFETCH(QString, label);
        auto tv = _rig->open(_rig->request(numbered(1), 0));
        // The size signal is emitted by hand in the engine's name, so the label is tested without
        // a stream that has that size.
        emit tv->engine()->size(w, h);
        QCOMPARE(tv->quality(), label);
    }

    void channelWithoutProgramme()
    {
        auto tv = _rig->open(_rig->request(numbered(1), 0));
        // An empty guide counts as cached too: epgCached() tells that an answer is held, not that
        // it has programmes.
        QTRY_VERIFY(tv->epgCached(900001));
        QVERIFY(!tv->hasNow());
        QCOMPARE(tv->nowTitle(), QStringLiteral("No programme info"));
        QCOMPARE(tv->nextText(), QString());
    }

    void guideFetchedOncePerRefresh()
    {
        const qint64 id = _demo.id("kids");
        auto tv = _rig->open(_rig->requestOn("kids"));
        QTRY_VERIFY(tv->epgCached(id));
        // Opening has already fetched this guide, so the call is answered from the cache and the
        // request count below stays at 1.
        const QList<EpgItem> first = qztest::run(tv->_loadEpg(id));
        QVERIFY(!first.isEmpty());
        // Sorted by start time, the order the cached list must keep.
        QVERIFY(std::is_sorted(first.begin(), first.end(), [](const EpgItem &a, const EpgItem &b) { return a.start < b.start; }));
        const qint64 now = Clock::get().nowMs() / 1000;
        // Guide times are in seconds, hence the division above. An entry may have ended at most
        // seven days ago and must start less than two days ahead.
        for (const EpgItem &e : first)
            QVERIFY(e.stop > now - 7 * 86400 && e.start < now + 2 * 86400);
        QCOMPARE(guideRequests(id, "get_simple_data_table"), 1);
        // epgRefresh() is in minutes. The cast makes the product 64 bits wide; in 32 bits it would
        // overflow from 35,792 minutes on.
        Clock::get().advance(qint64(_rig->client().epgRefresh()) * 60 * 1000);
        qztest::run(tv->_loadEpg(id));
        QCOMPARE(guideRequests(id, "get_simple_data_table"), 2);
    }

    void guideFailureKeepsTheCache()
    {
        const qint64 id = _demo.id("kids");
        auto tv = _rig->open(_rig->requestOn("kids"));
        QTRY_VERIFY(tv->epgCached(id));
        const QList<EpgItem> cached = qztest::run(tv->_loadEpg(id));
        _panel.call("POST", QStringLiteral("/_demo/fault?kind=get_simple_data_table&status=500"));
        // The cache must be out of date here, or no request would go out and the fault would not
        // be met.
        Clock::get().advance(qint64(_rig->client().epgRefresh()) * 60 * 1000);
        // The failed refresh gives back the old list instead of an empty one, and leaves a single
        // line in the log.
        QCOMPARE(qztest::run(tv->_loadEpg(id)), cached);
        QCOMPARE(logCount(QStringLiteral("win epg %1: ").arg(id)), 1);
    }

    void failuresAndRetries()
    {
        // Streams that never answer: the failures counted are those sent here.
        _panel.call("POST", QStringLiteral("/_demo/fault?kind=live&hang=1"));
        auto tv = _rig->open(_rig->request(numbered(2), 0));
        MpvEngine *e = tv->engine();
        // Failures 1 and 2 are retried without an error on screen, from the 3rd the error shows
        // while retries go on, and after the 30th they end: number 31 leaves nothing pending.
        for (int n = 1; n <= 31; ++n) {
            emit e->fatal(QStringLiteral("Failed to open test"));
            QCOMPARE(tv->failCount(), n);
            QCOMPARE(tv->failed(), n >= 3);
            QCOMPARE(tv->retryPending(), n <= 30);
            // The retry opens the stream again 2 s later.
            Clock::get().advance(TvState::retryMs);
            // Reaching retryMs uses up the pending retry. The reopened stream hangs, so the count
            // moves on only with the next signal sent here.
            QVERIFY(!tv->retryPending());
        }
        QCOMPARE(logCount(QStringLiteral("win fail 31: Failed to open test")), 1);
        // The error stays until playback runs.
        QVERIFY(tv->failed());
        // The ready signal is what clears the error, the loading state and the count, even after
        // the retries have run out.
        emit e->ready();
        QVERIFY(!tv->failed());
        QVERIFY(!tv->loading());
        QCOMPARE(tv->failCount(), 0);
        // A new channel starts afresh.
        for (int n = 1; n <= 3; ++n)
            emit e->fatal(QStringLiteral("Failed to open test"));
        QVERIFY(tv->failed());
        tv->key(Qt::Key_Down, 0, false);
        QVERIFY(!tv->failed());
        QCOMPARE(tv->failCount(), 0);
        // Zapping must cancel the waiting retry as well, or it would fire later on the new
        // channel.
        QVERIFY(!tv->retryPending());
    }

    void retryReopensAfterTwoSeconds()
    {
        auto tv = _rig->open(_rig->request(numbered(2), 0));
        // The panel does not know these channels, so libmpv reports the failure itself, in real
        // time. The virtual clock stands still meanwhile and holds the retry back.
        QTRY_VERIFY(tv->failCount() > 0);
        QVERIFY(tv->retryPending());
        QSignalSpy fatal(tv->engine(), &PlayEngine::fatal);
        const int before = tv->failCount();
        Clock::get().advance(TvState::retryMs - 1);
        QVERIFY(tv->retryPending());
        Clock::get().advance(1);
        QVERIFY(!tv->retryPending());
        // The reopened stream fails again on its own.
        QTRY_VERIFY(tv->failCount() > before);
    }

    void back_data()
    {
        QTest::addColumn<bool>("root");
        QTest::newRow("main screen") << true;
        QTest::newRow("over the browser") << false;
    }
    // Back works in two steps: with the info bar on it hides the bar, and with the bar off it
    // closes the player, or shows the bar again on the main screen.
    void back()
    {
        QFETCH(bool, root);
        PlayRequest r = _rig->request(numbered(3), 1);
        r.group = QStringLiteral("5");
        r.root = root;
        auto tv = _rig->open(r);
        // Back first hides the info bar.
        QVERIFY(tv->infoOn());
        QVERIFY(tv->key(Qt::Key_Escape, 0, false));
        QVERIFY(!tv->infoOn());
        QVERIFY(!tv->isClosed());
        // A repeat does nothing.
        QVERIFY(tv->key(Qt::Key_Escape, 0, true));
        QVERIFY(!tv->infoOn() && !tv->isClosed());
        QVERIFY(tv->key(Qt::Key_Back, 0, false));
        if (root) {
            QVERIFY(tv->infoOn());
            QVERIFY(!tv->isClosed());
            return;
        }
        QVERIFY(tv->isClosed());
        QVERIFY(tv->result());
        // The result carries the channel playing at the end and the group passed in, so the caller
        // can return to that place. The action is empty for a plain Back.
        const PlayResult res = tv->result()->value<PlayResult>();
        QCOMPARE(res.channelId, qint64(900002));
        QCOMPARE(res.group, QStringLiteral("5"));
        QCOMPARE(res.action, QString());
        // A closed player refuses keys by returning false.
        QVERIFY(!tv->key(Qt::Key_Down, 0, false));
    }

    void keysThatDoNothing()
    {
        auto tv = _rig->open(_rig->request(numbered(3), 0));
        // false means the key was not taken; the keys that act return true.
        QVERIFY(!tv->key(Qt::Key_A, 0, false));
        QVERIFY(!tv->key(Qt::Key_Tab, 0, false));
        // Left and right show the info bar while there is no catch-up to shift into.
        tv->key(Qt::Key_Escape, 0, false);
        // The bar is hidden first, so that seeing it again proves the arrow key showed it.
        QVERIFY(!tv->infoOn());
        QVERIFY(tv->key(Qt::Key_Left, 0, false));
        QVERIFY(tv->infoOn());
        tv->key(Qt::Key_Escape, 0, false);
        QVERIFY(tv->key(Qt::Key_Right, 0, false));
        QVERIFY(tv->infoOn());
        QCOMPARE(tv->index(), 0);
    }

    void theWheelZaps()
    {
        auto tv = _rig->open(_rig->request(numbered(3), 1));
        // 120 is one notch of an ordinary wheel. A positive value moves on to the next channel,
        // from 1 to 2, and two negative ones go back to 0.
        tv->wheel(120);
        QCOMPARE(tv->index(), 2);
        tv->wheel(-120);
        tv->wheel(-120);
        QCOMPARE(tv->index(), 0);
    }

    void exitBoxEndsTheProgram()
    {
        int exited = -1;
        // The handler stands in for ending the process, so the test lives on and can read the exit
        // code; -1 means not called.
        _rig->services().get<PlayerRouter>().setExitHandler([&exited](int code) { exited = code; });
        PlayRequest r = _rig->request(numbered(2), 0);
        r.root = true;
        auto tv = _rig->open(r);
        tv->key(Qt::Key_Return, 0, false);
        QVERIFY(tv->fanOn());
        // Return opened the fan. Two steps to the left reach column 0, and Escape pressed there
        // opens the exit box.
        tv->key(Qt::Key_Left, 0, false);
        tv->key(Qt::Key_Left, 0, false);
        QCOMPARE(tv->fanCol(), 0);
        tv->key(Qt::Key_Escape, 0, false);
        QVERIFY(tv->exitOn());
        // "Cancel" is selected when the box opens, so a hasty confirm does not end the program.
        QCOMPARE(tv->exitSel(), 1);
        // Confirm on "Cancel" closes the box; the fan stays.
        tv->key(Qt::Key_Return, 0, false);
        QVERIFY(!tv->exitOn());
        QVERIFY(tv->fanOn());
        tv->key(Qt::Key_Escape, 0, false);
        tv->key(Qt::Key_Left, 0, false);
        QCOMPARE(tv->exitSel(), 0);
        // Every key is the box's while it is open.
        QVERIFY(tv->key(Qt::Key_Down, 0, false));
        QCOMPARE(tv->index(), 0);
        QCOMPARE(exited, -1);
        // A repeated Return is ignored, so holding the key down cannot confirm the exit; a fresh
        // press is needed.
        tv->key(Qt::Key_Return, 0, true);
        QCOMPARE(exited, -1);
        tv->key(Qt::Key_Return, 0, false);
        QCOMPARE(exited, 0);
    }

    void routingOneLivePlayer()
    {
        PlayerRouter &router = _rig->services().get<PlayerRouter>();
        Navigator &nav = _rig->env().navigator();
        QSignalSpy pushed(&nav, &Navigator::pushed);
        PlayRequest r = _rig->request(numbered(3), 2);
        r.group = QStringLiteral("fav");
        // The outer optional says that showPlayer() has finished, the inner one whether it brought
        // a result. A refused call would set the outer and leave the inner empty.
        std::optional<std::optional<PlayResult>> first;
        // The coroutine gets what it needs as parameters, not captures: the lambda object is gone
        // at the end of this statement, while the parameters live on in the coroutine's frame.
        [](PlayerRouter &rt, PlayRequest req, auto *out) -> QCoro::Task<> {
            *out = co_await rt.showPlayer(req);
        }(router, r, &first);
        // The coroutine runs at once up to its first wait, so the screen has been pushed by now.
        QCOMPARE(pushed.size(), 1);
        QCOMPARE(pushed.at(0).at(1).toString(), PlayerRouter::tvScreen);
        QVERIFY(router.liveOpen());
        const PlayRequest handed = pushed.at(0).at(3).toMap().value(QStringLiteral("request")).value<PlayRequest>();
        QCOMPARE(handed.index, 2);
        QCOMPARE(handed.group, QStringLiteral("fav"));

        // A second live player is refused at once.
        QCOMPARE(qztest::run(router.showPlayer(r)), std::optional<PlayResult>());
        QCOMPARE(pushed.size(), 1);

        // The player's view closes its screen with the channel playing.
        const int key = pushed.at(0).at(0).toInt();
        auto tv = _rig->make(handed);
        // The key ties this player to the pushed screen, so that closing the player ends the
        // router's wait with its result.
        tv->setScreenKey(key);
        tv->open();
        // The first Escape hides the info bar, the second closes the player.
        tv->key(Qt::Key_Escape, 0, false);
        tv->key(Qt::Key_Escape, 0, false);
        QTRY_VERIFY(first.has_value());
        QVERIFY(first->has_value());
        QCOMPARE((*first)->channelId, qint64(900003));
        QCOMPARE((*first)->group, QStringLiteral("fav"));
        QVERIFY(!router.liveOpen());

        // A caller that went asks for nothing.
        qz::StopSource gone;
        // No live player is open any more, so the empty result below comes from the stopped token
        // alone.
        gone.stop();
        QCOMPARE(qztest::run(router.showPlayer(r, gone.token())), std::optional<PlayResult>());
        QCOMPARE(pushed.size(), 1);
    }

    void closedFromBelowStopsPlaying()
    {
        Navigator &nav = _rig->env().navigator();
        QSignalSpy pushed(&nav, &Navigator::pushed);
        const PlayRequest r = _rig->request(numbered(2), 0);
        PlayerRouter &router = _rig->services().get<PlayerRouter>();
        // The task is not awaited. The router still waits for its screen to end, which the last
        // check of this test relies on.
        router.showPlayer(r);
        QCOMPARE(pushed.size(), 1);
        auto tv = _rig->make(r);
        tv->setScreenKey(pushed.at(0).at(0).toInt());
        tv->open();
        QVERIFY(tv->shown());
        // The screen is taken away by the navigator without a key press. The player must notice
        // this itself and let its engine go, or the channel would play on unseen.
        nav.restart();
        QVERIFY(!tv->shown());
        QVERIFY(!tv->engine());
        QVERIFY(!tv->key(Qt::Key_Down, 0, false));
        // Polled, because the router's coroutine resumes only after the screen has closed.
        QTRY_VERIFY(!router.liveOpen());
    }
};

QTEST_MAIN(TestTvState)
#include "tst_tv_state.moc"
