// The live TV player in a real window, by keys, against the demo provider
// with the real libmpv: the info bar over a playing channel, the channel list
// overlay in each of its columns (centred on the playing channel), channel
// number entry, the error text of a dead channel, the exit box, and the
// pointer. The player opens through showPlayer with the complete live list,
// as the live browser will ask. Screenshots go to build/shots/tv-*.png.

#include "appwindow.h"
#include "demopanel.h"
#include "items.h"
#include "testenv.h"
#include "tvtest.h"
#include "wait.h"

#include "core/clock.h"
#include "core/diag.h"
#include "core/services.h"
#include "features/player/player_router.h"
#include "features/player/tv_state.h"
#include "playback/engine_video.h"
#include "provider/xtream_client.h"
#include "ui/navigator.h"

#include <QDateTime>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

// Runs each case in a fresh window: init() builds the services and the window and cleanup() tears
// them down, while the panel and its catalogue are set up once for all cases. A case opens the
// player on a channel, sends keys or pointer events, then compares TvState with the items found in
// the window by object name. Two kinds of time are at work: Clock::advance() moves the
// application's clock past hide, guide, digit and retry delays, while the QTRY macros wait in real
// time for the network, libmpv and animations. Catalogue positions double as player positions,
// because the player gets the same list.
class TestTvPlayerGui : public QObject
{
    Q_OBJECT

    DemoPanel _panel;
    qztest::DemoCatalogue _demo;
    std::unique_ptr<qztest::TvRig> _rig;
    std::unique_ptr<qztest::AppWindow> _w;
    // -1 means the exit handler has not run; a real exit stores its code, and 0 is one of those.
    int _exited = -1;

    QQuickView &view() { return _w->view(); }
    QQuickItem *find(const QString &name) const { return _w->find(name); }
    // isVisible() already takes hidden parents into account but ignores opacity, so an item faded
    // out to 0 needs the second test. An item that does not exist counts as not shown, so !shows()
    // also holds for one never created.
    bool shows(const QString &name) const
    {
        QQuickItem *it = find(name);
        return it && it->isVisible() && it->opacity() > 0;
    }
    TvState *tv() const { return qztest::TvRig::playerIn(*_w); }
    int at(qint64 id) const { return qztest::positionOf(_demo.live, id); }
    // Keys are delivered before keyClick() returns, so state that changes directly on a key can be
    // compared on the next line without waiting.
    void press(int key, int times = 1)
    {
        for (int k = 0; k < times; ++k)
            QTest::keyClick(&view(), Qt::Key(key));
    }
    // Opens the player through showPlayer on a channel of the complete list.
    void play(int index, bool root = false)
    {
        PlayRequest r = _rig->request(_demo.live, index);
        r.root = root;
        QVERIFY(_rig->showPlayer(*_w, r));
    }
    // Null until the player's video item exists, since qobject_cast passes null through;
    // pictureShown() relies on that.
    MpvVideo *video() const { return qobject_cast<MpvVideo *>(find(QStringLiteral("mpvVideo"))); }
    bool pictureShown() const { return video() && video()->hasFrame(); }
    QQuickItem *list(const QString &column) const
    {
        QQuickItem *col = find(column);
        return col ? col->property("list").value<QQuickItem *>() : nullptr;
    }
    // Where a list is when its row stands in its middle (as far as it can scroll).
    static qreal centred(QQuickItem *list, int row, int rowHeight)
    {
        // The floor of 0 covers a list shorter than its view, and keeps the upper bound of the
        // clamp from falling below the lower one.
        const qreal max = std::max<qreal>(0, list->property("count").toInt() * rowHeight - list->height());
        // With 200 rows of 60 in a view 600 high, max is 11400. Row 120 gives 7200 - 300 + 30 =
        // 6930; row 2 gives -150, held at 0; row 199 gives 11670, held at 11400.
        return std::clamp(row * rowHeight - list->height() / 2 + rowHeight / 2, 0.0, max);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(_panel.start());
        _demo = qztest::loadCatalogue(_panel, QStringLiteral("multi"));
    }

    void init()
    {
        Diag::reset();
        _panel.call("POST", QStringLiteral("/_demo/reset"));
        _rig = std::make_unique<qztest::TvRig>(_panel, _demo, QStringLiteral("multi"));
        _exited = -1;
        // Takes the place of a real exit, so the exit box can be confirmed while the test goes on
        // and checks the code.
        _rig->services().get<PlayerRouter>().setExitHandler([this](int code) { _exited = code; });
        QVERIFY(!qztest::run(_rig->client().liveAll()).isEmpty());
        _w = std::make_unique<qztest::AppWindow>(_rig->services());
        QVERIFY(_w->show());
        Clock::get().advance(1500);
        QTRY_VERIFY(find(QStringLiteral("qzLoginScreen")));
    }

    void cleanup()
    {
        // The picture must be taken while the window still exists; _w is null if the case failed
        // before creating one.
        if (QTest::currentTestFailed() && _w)
            _w->shot(QStringLiteral("tv-failed-") + QString::fromLatin1(QTest::currentTestFunction()));
        // The window was built on the rig's services, so it has to go before the rig.
        _w.reset();
        _rig.reset();
    }

    void infoBar()
    {
        play(at(_demo.id("sport_1080p")));
        // Checked before any picture has arrived: the bar comes with the opening of the channel.
        QVERIFY(shows(QStringLiteral("tvInfoBar")));
        QTRY_VERIFY_WITH_TIMEOUT(pictureShown(), 20000);
        QTRY_COMPARE(find(QStringLiteral("tvInfoQuality"))->property("text").toString(), QStringLiteral("HD"));
        QCOMPARE(tv()->sizeText(), QStringLiteral("1920\u00D71080"));
        QTRY_VERIFY(tv()->hasNow());
        QVERIFY(shows(QStringLiteral("tvInfoProgress")));
        QCOMPARE(find(QStringLiteral("tvInfoNum"))->property("text").toString(), QStringLiteral("3"));
        QCOMPARE(find(QStringLiteral("tvInfoName"))->property("text").toString(), QStringLiteral("Demo Sport 1080p"));
        // The expected time comes from the application's clock, which these cases move ahead of
        // the system's.
        QCOMPARE(find(QStringLiteral("tvInfoClock"))->property("text").toString(),
                 QDateTime::fromMSecsSinceEpoch(Clock::get().nowMs()).toString(QStringLiteral("HH:mm")));
        QVERIFY(!shows(QStringLiteral("tvSpinner")));
        _w->shot(QStringLiteral("tv-info-bar"));
        // Back hides it; it hides by itself after 5 s.
        press(Qt::Key_Escape);
        QVERIFY(!shows(QStringLiteral("tvInfoBar")));
        press(Qt::Key_I);
        QVERIFY(shows(QStringLiteral("tvInfoBar")));
        Clock::get().advance(TvState::infoMs);
        QVERIFY(!shows(QStringLiteral("tvInfoBar")));
    }

    void zapByKeys()
    {
        play(at(_demo.id("news")));
        QTRY_VERIFY_WITH_TIMEOUT(pictureShown(), 20000);
        press(Qt::Key_Down);
        // The channel changes at once on the key; only its stream takes time, hence the wait that
        // follows.
        QCOMPARE(tv()->channelId(), _demo.id("sport_1080p"));
        QTRY_VERIFY_WITH_TIMEOUT(!tv()->loading(), 20000);
        press(Qt::Key_Up, 2);
        // Up from Demo News passes the heading and wraps to the last channel.
        QCOMPARE(tv()->index(), int(_demo.live.size()) - 1);
    }

    void overlayInEachColumn()
    {
        // A channel far down the list: both columns have to scroll to it.
        int row = 120;
        // Headings and radio channels are passed over, because the wait for a picture below needs
        // a video channel.
        while (_demo.live.at(row).separator || _demo.live.at(row).radio)
            ++row;
        play(row);
        QTRY_VERIFY_WITH_TIMEOUT(pictureShown(), 20000);
        press(Qt::Key_Return);
        QVERIFY(shows(QStringLiteral("tvFan")));
        QVERIFY(!shows(QStringLiteral("tvInfoBar")));
        QQuickItem *channels = list(QStringLiteral("tvFanChannels"));
        QVERIFY(channels);
        // Opened centred on the playing channel.
        QTRY_COMPARE(channels->property("contentY").toReal(), centred(channels, row, TvState::channelRowH));
        // Guards the comparison above, which would also hold at 0 for a list that never scrolled.
        QVERIFY(channels->property("contentY").toReal() > 0);
        // The guide of the selected channel is asked for only after this delay; its answer then
        // arrives in real time.
        Clock::get().advance(TvState::guideMs);
        QTRY_VERIFY(tv()->epgChannel());
        QTRY_COMPARE(find(QStringLiteral("tvFanChannels"))->width(), view().width() * 0.28);
        QVERIFY(shows(QStringLiteral("tvFanDetails")));
        QTRY_VERIFY(!find(QStringLiteral("tvFanDetailTitle"))->property("text").toString().isEmpty());
        _w->shot(QStringLiteral("tv-fan-channels"));

        press(Qt::Key_Right);
        // Columns count from the left: 0 navigation, 1 categories, 2 channels, 3 guide. The
        // overlay opens in 2, so one Right leads here and two Lefts from here lead to 1.
        QCOMPARE(tv()->fanCol(), 3);
        QTRY_COMPARE(find(QStringLiteral("tvFanGuide"))->width(), view().width() * 0.30);
        QTRY_COMPARE(find(QStringLiteral("tvFanGroups"))->width(), 0.0);
        press(Qt::Key_Down);
        _w->shot(QStringLiteral("tv-fan-guide"));

        press(Qt::Key_Left, 2);
        QCOMPARE(tv()->fanCol(), 1);
        QTRY_COMPARE(find(QStringLiteral("tvFanGroups"))->width(), view().width() * 0.20);
        QTRY_COMPARE(find(QStringLiteral("tvFanNav"))->width(), 84.0);
        QVERIFY(!shows(QStringLiteral("tvFanGuide")));
        _w->shot(QStringLiteral("tv-fan-categories"));

        press(Qt::Key_Left);
        QCOMPARE(tv()->fanCol(), 0);
        _w->shot(QStringLiteral("tv-fan-navigation"));

        // Page Down moves the channel selection by 8 and the column follows.
        press(Qt::Key_Right, 2);
        const int before = tv()->chanSel();
        press(Qt::Key_PageDown);
        // From row 120 this expects 128, so the list needs at least eight more rows below the
        // start.
        QCOMPARE(tv()->chanSel(), before + 8);
        QTRY_COMPARE(channels->property("contentY").toReal(), centred(channels, before + 8, TvState::channelRowH));
        // Back closes it.
        press(Qt::Key_Escape);
        QVERIFY(!shows(QStringLiteral("tvFan")));
        // Moving the selection does not change the channel playing.
        QCOMPARE(tv()->index(), row);
    }

    void digitEntry()
    {
        play(at(_demo.id("news")));
        // Typed over a running picture, once the screen has come in.
        QTRY_VERIFY_WITH_TIMEOUT(pictureShown(), 20000);
        press(Qt::Key_1);
        press(Qt::Key_3);
        QVERIFY(shows(QStringLiteral("tvDigits")));
        QCOMPARE(find(QStringLiteral("tvDigits"))->property("text").toString(), QStringLiteral("13"));
        _w->shot(QStringLiteral("tv-digits"));
        // The number is taken once this delay has passed after the last digit, so "1" and "3"
        // count together as 13.
        Clock::get().advance(TvState::digitMs);
        QVERIFY(!shows(QStringLiteral("tvDigits")));
        QCOMPARE(tv()->channelNum(), QStringLiteral("13"));
        QTRY_VERIFY_WITH_TIMEOUT(!tv()->loading(), 20000);
        press(Qt::Key_9);
        press(Qt::Key_9);
        press(Qt::Key_9);
        Clock::get().advance(TvState::digitMs);
        QVERIFY(shows(QStringLiteral("tvToast")));
        QCOMPARE(tv()->toast(), QStringLiteral("No channel 999"));
        _w->shot(QStringLiteral("tv-no-channel"));
    }

    void errorText()
    {
        play(at(_demo.id("dead_empty")));
        for (int n = 1; n < 3; ++n) {
            // The failure has to be waited for before the clock moves, since the retry delay
            // follows it. Failures 1 and 2 each lead to another try without an error text; the
            // third shows it.
            QTRY_COMPARE_WITH_TIMEOUT(tv()->failCount(), n, 15000);
            QVERIFY(!shows(QStringLiteral("tvError")));
            Clock::get().advance(TvState::retryMs);
        }
        QTRY_COMPARE_WITH_TIMEOUT(tv()->failCount(), 3, 15000);
        QVERIFY(shows(QStringLiteral("tvError")));
        QVERIFY(!shows(QStringLiteral("tvSpinner")));
        _w->shot(QStringLiteral("tv-error"));
        press(Qt::Key_Down);
        QVERIFY(!shows(QStringLiteral("tvError")));
        QTRY_VERIFY_WITH_TIMEOUT(pictureShown(), 20000);
    }

    void exitBox()
    {
        // Opened as root, where Back from the leftmost column asks about leaving. Return opens the
        // overlay in the channel column and two Lefts reach the navigation column.
        play(at(_demo.id("kids")), true);
        press(Qt::Key_Return);
        press(Qt::Key_Left, 2);
        press(Qt::Key_Escape);
        QVERIFY(shows(QStringLiteral("tvExitBox")));
        // No is preselected, so a Return straight after Back only closes the box.
        QCOMPARE(tv()->exitSel(), 1);
        QVERIFY(find(QStringLiteral("tvExitNo"))->property("focusedButton").toBool());
        _w->shot(QStringLiteral("tv-exit-box"));
        press(Qt::Key_Return);
        QVERIFY(!shows(QStringLiteral("tvExitBox")));
        press(Qt::Key_Escape);
        press(Qt::Key_Left);
        QVERIFY(find(QStringLiteral("tvExitYes"))->property("focusedButton").toBool());
        QCOMPARE(_exited, -1);
        press(Qt::Key_Return);
        QCOMPARE(_exited, 0);
    }

    void backReturnsTheChannel()
    {
        Navigator &nav = _rig->env().navigator();
        const int depth = nav.depth();
        PlayRequest r = _rig->requestOn("kids");
        r.group = QStringLiteral("*");
        // The outer optional tells whether showPlayer has finished, the inner one is what it
        // returned; a finished call without a result thus differs from one still running.
        std::optional<std::optional<PlayResult>> result;
        // The lambda captures nothing on purpose: the closure dies at the end of this statement
        // while the coroutine is still suspended, so captures would dangle. Parameters live in the
        // coroutine's frame; the router and result are passed by reference and pointer and must
        // outlive it.
        [](PlayerRouter &router, PlayRequest req, auto *out) -> QCoro::Task<> {
            *out = co_await router.showPlayer(req);
        }(_rig->services().get<PlayerRouter>(), r, &result);
        QTRY_VERIFY(tv());
        // The first Back hides the info bar, the second leaves the player.
        press(Qt::Key_Escape, 2);
        QTRY_VERIFY(result.has_value());
        QCOMPARE(**result, (PlayResult{_demo.id("kids"), QStringLiteral("*"), QString()}));
        QTRY_VERIFY(!find(QStringLiteral("tvPlayer")));
        QCOMPARE(nav.depth(), depth);
        QVERIFY(!_rig->services().get<PlayerRouter>().liveOpen());
    }

    void pointer()
    {
        play(at(_demo.id("news")));
        const QPoint middle(view().width() * 3 / 4, view().height() / 2);
        // A tap opens the overlay (a second one would be a double tap).
        QTest::mouseClick(&view(), Qt::LeftButton, {}, middle);
        QTRY_VERIFY(shows(QStringLiteral("tvFan")));
        // A tap on a row of the channel column selects it.
        QQuickItem *channels = list(QStringLiteral("tvFanChannels"));
        // The row below the selected one, at its middle: its place in the content less the scroll
        // offset. With rows of 60, selection 10 and contentY 300, y is 660 - 300 + 30 = 390.
        const QPointF rowAt = channels->mapToScene(QPointF(40, (tv()->chanSel() + 1) * TvState::channelRowH
                                                                   - channels->property("contentY").toReal()
                                                                   + TvState::channelRowH / 2));
        // Real time must pass here, or this tap and the last would make a double tap.
        QTest::qWait(600);
        QTest::mouseClick(&view(), Qt::LeftButton, {}, rowAt.toPoint());
        QTRY_COMPARE(tv()->chanSel(), at(_demo.id("sport_1080p")));
        QVERIFY(shows(QStringLiteral("tvFan")));
        // Beside the columns: closed.
        QTest::qWait(600);
        QTest::mouseClick(&view(), Qt::LeftButton, {}, QPoint(view().width() - 20, view().height() / 2));
        QTRY_VERIFY(!shows(QStringLiteral("tvFan")));
        // The tap on the row only selected it; the first channel is still playing.
        QCOMPARE(tv()->channelId(), _demo.id("news"));
        // The wheel zaps.
        QWheelEvent down(QPointF(middle), view().mapToGlobal(QPointF(middle)), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        // One notch down moves one channel on. sendEvent() delivers before it returns, so the
        // event can live on the stack and the channel be compared at once.
        QGuiApplication::sendEvent(&view(), &down);
        QCOMPARE(tv()->channelId(), _demo.id("sport_1080p"));
    }

    void openedWithTheOverlay()
    {
        PlayRequest r = _rig->requestOn("kids");
        r.openFan = true;
        // Called on the router directly and its result dropped, as it comes only when the player
        // closes; the waits below find the opened player instead.
        _rig->services().get<PlayerRouter>().showPlayer(r);
        QTRY_VERIFY(tv());
        QTRY_VERIFY(shows(QStringLiteral("tvFan")));
        QCOMPARE(tv()->chanSel(), at(_demo.id("kids")));
    }
};

QTEST_MAIN(TestTvPlayerGui)
#include "tst_tv_player.moc"
