// The home screen and the home tab in a real window against the demo
// provider, driven by keys: the sections of the rail and of the bottom bar,
// the rail's focus rules, the way back to the player, the exit question, the
// rows of cards and the invitation to Live TV, and playing a card.
#include "appwindow.h"
#include "core/clock.h"
#include "core/i18n.h"
#include "core/services.h"
#include "core/store.h"
#include "demopanel.h"
#include "focusmark.h"
#include "features/home/home_nav.h"
#include "features/home/home_screen.h"
#include "features/player/player_router.h"
#include "items.h"
#include "testenv.h"
#include "ui/navigator.h"
#include "wait.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

using qztest::AppWindow;

// Runs the app's home screen in a window against one demo provider that is shared by all the
// tests. start() builds services on a virtual clock, writes the profile and settings to the store,
// and only then opens the window and moves the clock past the splash. A test then waits for the
// parts it needs, calls settle() to let the focus move into the section's body, and sends keys.
// Outcomes are read from the visible items, from HomeScreenState and HomeNav, and from the store.
// The window uses the services, so cleanup() drops it first.
class TestHomeGui : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoPanel> _panel;
    std::unique_ptr<qztest::TestServices> _env;
    // Declared after _env, so it is also destroyed before the services it was built on.
    std::unique_ptr<AppWindow> _w;
    // The key of the profile saved by start(); the store's recent, favourite and last channels are
    // filed under it.
    QString _key;

    Store &store() { return _env->store(); }
    HomeNav &homeNav() { return _env->services().get<HomeNav>(); }
    // Null when no visible item has the name, which the tests use to check that something is
    // absent.
    QQuickItem *find(const QString &name) const { return findShown(_w->view().contentItem(), name); }
    // The first visible item with the name.
    static QQuickItem *findShown(QQuickItem *it, const QString &name)
    {
        // A hidden item ends the search below it, so a part that is still loaded but not shown
        // counts as absent.
        if (!it || !it->isVisible())
            return nullptr;
        if (it->objectName() == name)
            return it;
        for (QQuickItem *c : it->childItems()) {
            if (QQuickItem *f = findShown(c, name))
                return f;
        }
        return nullptr;
    }
    QString focused() const { return _w->focused(); }
    QQuickItem *focusItem() const { return _w->view().activeFocusItem(); }
    // Null while the home screen is not visible. The state object is found by its type among the
    // screen's children.
    HomeScreenState *home() const
    {
        QQuickItem *screen = find(QStringLiteral("qzHomeScreen"));
        return screen ? screen->findChild<HomeScreenState *>() : nullptr;
    }
    // The title of the card with the focus, "" when no card has it.
    QString focusedCard() const
    {
        QQuickItem *at = focusItem();
        if (!at || at->objectName() != QLatin1String("homeCard"))
            return {};
        // The title is the channel's position, two spaces and its name, as in "2  Demo News".
        QQuickItem *title = qztest::findItem(at, QStringLiteral("homeCardTitle"));
        return title ? title->property("text").toString() : QString();
    }
    void key(Qt::Key k, int times = 1)
    {
        // Each key's effects (some come a moment later) are in before the next.
        for (int i = 0; i < times; ++i) {
            QTest::keyClick(&_w->view(), k);
            // Runs work that the key has queued. Delays on the virtual clock do not pass here;
            // settle() is for those.
            QCoreApplication::processEvents();
        }
    }
    // Moving into a section's body takes 350 + 50 ms.
    void settle() { Clock::get().advance(HomeScreenState::bodyFocusMs + HomeScreenState::firstControlMs); }

    // The defaults describe a new user: nothing watched, no favourites, English, and a window wide
    // enough for the rail.
    struct Setup {
        bool autostart = false;
        // Added in this order, so the last one leads the row. Among the demo channels, id 1003 is
        // at position 2, 1006 at 3, 1009 at 4 and 1015 at 6.
        QList<qint64> watched;   // newest last
        // List an id once: favourites are toggled, so a second mention would take it out again.
        QList<qint64> favorites;
        QString scheme = QStringLiteral("base");
        QString lang = QStringLiteral("en");
        // 1280 gives the rail at the side, 640 the bar at the bottom.
        int width = 1280;
    };
    // Signs in as demo/demo, starts the app in a window and waits for the
    // home screen.
    bool start(const Setup &s)
    {
        // Starts at the present time; after that the app's delays on this clock pass through
        // advance().
        _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock,
                                                      QDateTime::currentMSecsSinceEpoch());
        Profile p;
        p.name = p.user = p.pass = QStringLiteral("demo");
        p.server = _panel->base();
        // Taken when the profile's fields are filled in, since the key is made from the profile.
        _key = p.key();
        // Each write is waited for, and all of them come before the window is made, so the app
        // finds the profile and the settings when it starts.
        QCoro::waitFor(store().saveProfile(p));
        QCoro::waitFor(store().setAutostart(s.autostart));
        QCoro::waitFor(store().setScheme(s.scheme));
        QCoro::waitFor(store().setLang(s.lang));
        for (qint64 id : s.watched)
            QCoro::waitFor(store().addRecent(_key, id));
        for (qint64 id : s.favorites)
            QCoro::waitFor(store().toggleFavorite(_key, id));
        _w = std::make_unique<AppWindow>(_env->services());
        // Sized before it is shown, so the first layout already has the right form, rail or bar.
        _w->view().resize(s.width, 720);
        if (!_w->show())
            return false;
        Clock::get().advance(1500);
        // ... faded in.
        return qztest::waitFor([&] {
            QQuickItem *home = find(QStringLiteral("qzHomeScreen"));
            // Full opacity alone is not enough: the splash may still be lying over the home
            // screen.
            return home && home->opacity() == 1.0 && !find(QStringLiteral("qzSplash"));
        });
    }
    // The Radio section arrived (the demo account has stations).
    bool radioShown() { return qztest::waitFor([&] { return find(QStringLiteral("railTile_radio")) != nullptr; }); }
    // The home tab's rows or invitation are on screen.
    bool tabLoaded()
    {
        // Either form will do here; a test that needs a certain one checks for it afterwards.
        return qztest::waitFor([&] { return find(QStringLiteral("homeRows")) || find(QStringLiteral("homeEmpty")); });
    }
    // Every card on screen shows its logo or badge and its programme.
    bool cardsDrawn()
    {
        return qztest::waitFor([&] {
            QList<QQuickItem *> cards;
            collect(_w->view().contentItem(), QStringLiteral("homeCardNow"), cards);
            // No cards means they are not built yet. Without this the loop below would have
            // nothing to reject and the wait would end too early.
            if (cards.isEmpty())
                return false;
            for (QQuickItem *now : cards) {
                // Text of blanks alone does not count as a programme.
                if (now->property("text").toString().trimmed().isEmpty())
                    return false;
            }
            return true;
        });
    }
    // Every logo box on screen shows its picture or its badge.
    bool logosDrawn()
    {
        return qztest::waitFor([&] {
            QList<QQuickItem *> boxes;
            collect(_w->view().contentItem(), QStringLiteral("channelLogo"), boxes);
            // Unlike in cardsDrawn(), no boxes at all counts as done, so looks() can also call
            // this for the tab without cards.
            for (QQuickItem *b : boxes) {
                if (!b->property("showsBadge").toBool() && !b->property("showsPicture").toBool())
                    return false;
            }
            return true;
        });
    }
    // Goes on below a match, so nested items with the same name are gathered too. Hidden items are
    // left out with all their children.
    static void collect(QQuickItem *it, const QString &name, QList<QQuickItem *> &out)
    {
        if (!it->isVisible())
            return;
        if (it->objectName() == name)
            out << it;
        for (QQuickItem *c : it->childItems())
            collect(c, name, out);
    }
    // A picture of the window once the focus mark of the focused control has faded in.
    QString shot(const QString &name)
    {
        // Skipped when nothing has the focus or the control has no mark. The result of the wait is
        // not used: the picture is taken either way, and its path is returned.
        if (QQuickItem *at = focusItem(); at && qztest::focusMarkOf(at))
            qztest::waitForMark(at, true);
        return _w->shot(QStringLiteral("home-") + name);
    }

private slots:
    void initTestCase()
    {
        // Must be running before the first start(), which puts its address into the profile.
        _panel = std::make_unique<DemoPanel>();
        QVERIFY(_panel->start());
    }

    void cleanup()
    {
        // The picture needs the window, so it comes before the reset below.
        if (QTest::currentTestFailed() && _w)
            _w->shot(QStringLiteral("home-failed-") + QString::fromLatin1(QTest::currentTestFunction()));
        _w.reset();
        _env.reset();
    }

    void railByKeys()
    {
        QVERIFY(start({}));
        // The Radio tile joins once the provider has answered. Waiting for it fixes the list of
        // sections, and with it the number of arrow presses used below.
        QVERIFY(radioShown());
        QCOMPARE(home()->sections(), (QStringList{"home", "live", "radio", "movies", "series", "settings"}));
        QVERIFY(find(QStringLiteral("homeRail")));
        QVERIFY(!find(QStringLiteral("homeBar")));
        QVERIFY(tabLoaded());
        settle();
        // Nothing watched yet: the invitation's button has the focus.
        QTRY_COMPARE(focused(), QStringLiteral("homeEmptyLive"));

        // Entering the rail lands on the current section's tile.
        key(Qt::Key_Left);
        QCOMPARE(focused(), QStringLiteral("railTile_home"));
        key(Qt::Key_Up);
        QCOMPARE(focused(), QStringLiteral("railTile_home"));
        // From Home over Live TV, Radio, Movies and Series to Settings.
        key(Qt::Key_Down, 5);
        QCOMPARE(focused(), QStringLiteral("railTile_settings"));
        // Arrow down on the bottom tile does nothing.
        key(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("railTile_settings"));

        key(Qt::Key_Up);
        QCOMPARE(focused(), QStringLiteral("railTile_series"));
        key(Qt::Key_Return);
        // The section changes with the key itself; the focus follows into the body only after the
        // delays in settle().
        QCOMPARE(home()->current(), QStringLiteral("series"));
        QVERIFY(find(QStringLiteral("homeBody"))->isAncestorOf(find(QStringLiteral("homeStandIn"))) ||
                home()->bodyView().path().contains(QStringLiteral("/Vod/")));
        settle();
        QTRY_VERIFY(find(QStringLiteral("homeBody"))->isAncestorOf(focusItem()));

        // From the body back into the rail: the tile of Series, wherever the
        // arrow would have landed.
        key(Qt::Key_Left);
        QCOMPARE(focused(), QStringLiteral("railTile_series"));
        shot(QStringLiteral("rail-series"));
    }

    void arrowRightFromTheRailIntoSettings()
    {
        QVERIFY(start({}));
        QVERIFY(radioShown());
        QVERIFY(tabLoaded());
        settle();
        key(Qt::Key_Left);
        key(Qt::Key_Down, 5);
        QCOMPARE(focused(), QStringLiteral("railTile_settings"));
        key(Qt::Key_Return);
        QCOMPARE(home()->current(), QStringLiteral("settings"));
        settle();
        // The settings section has given HomeNav a function that places its focus; arrow right
        // from the rail goes through it.
        QVERIFY(homeNav().hasSettingsFocus());
        QTRY_VERIFY(find(QStringLiteral("homeBody"))->isAncestorOf(focusItem()));
        // The first control depends on which settings view is in use, so its name is remembered
        // instead of being written here.
        const QString first = focused();

        key(Qt::Key_Left);
        QCOMPARE(focused(), QStringLiteral("railTile_settings"));
        key(Qt::Key_Up);
        QCOMPARE(focused(), QStringLiteral("railTile_series"));
        // Arrow right hands the focus to the settings section's own choice.
        key(Qt::Key_Right);
        QCOMPARE(focused(), first);

        // A settings section that places its focus elsewhere is obeyed.
        QQuickItem *other = find(QStringLiteral("homeSettingsSignOut"));
        if (other) {
            // Takes the place of the section's own function, so the next arrow right must land on
            // this item and no longer on the first control.
            homeNav().setSettingsFocus([other] { other->forceActiveFocus(); });
            key(Qt::Key_Left);
            key(Qt::Key_Right);
            QCOMPARE(focused(), QStringLiteral("homeSettingsSignOut"));
        }
    }

    void settingsReachesDiagnosticsAndSignOut()
    {
        QVERIFY(start({}));
        // Selects the section directly; the way there through the rail has its own test.
        home()->select(QStringLiteral("settings"));
        settle();
        // The names used below belong to the settings view in the Home folder, so with another
        // view the test is skipped.
        if (!home()->bodyView().path().contains(QStringLiteral("/Home/")))
            QSKIP("the application has its own settings tab; its tests walk to diagnostics and sign-out");
        QTRY_COMPARE(focused(), QStringLiteral("homeSettingsDiag"));
        shot(QStringLiteral("settings-stand-in"));
        key(Qt::Key_Return);
        QTRY_VERIFY(find(QStringLiteral("qzDiagScreen")));
        key(Qt::Key_Escape);
        QTRY_VERIFY(!find(QStringLiteral("qzDiagScreen")));
        QTRY_VERIFY(find(QStringLiteral("homeSettingsSignOut")));
        find(QStringLiteral("homeSettingsSignOut"))->forceActiveFocus();
        key(Qt::Key_Return);
        // Signing out ends in the store: no profile is active any more.
        QTRY_VERIFY(!store().active());
        // The splash again, then the sign-in screen.
        QVERIFY(qztest::waitFor([&] {
            // The clock moves a little at each poll. One big jump could come before the splash has
            // started to wait, and its delay would then never pass.
            Clock::get().advance(100);
            return find(QStringLiteral("qzLoginScreen")) != nullptr;
        }));
    }

    void narrowWindowShowsTheBottomBar()
    {
        Setup s;
        s.width = 640;
        QVERIFY(start(s));
        // As with the rail, the bar is complete once Radio has arrived.
        QTRY_VERIFY(find(QStringLiteral("barItem_radio")));
        QVERIFY(find(QStringLiteral("homeBar")));
        QVERIFY(!find(QStringLiteral("homeRail")));
        QVERIFY(tabLoaded());
        settle();
        QTRY_COMPARE(focused(), QStringLiteral("homeEmptyLive"));
        key(Qt::Key_Down);
        // Which item lies below the button depends on the layout, so any item of the bar is
        // accepted and remembered.
        const QString below = focused();
        QVERIFY2(below.startsWith(QStringLiteral("barItem_")), qPrintable(below));
        // Nothing lies below the bar.
        key(Qt::Key_Down);
        QCOMPARE(focused(), below);
        // With six sections at most five steps are needed; the extra press shows that the focus
        // stops at the first item.
        key(Qt::Key_Left, 6);
        QCOMPARE(focused(), QStringLiteral("barItem_home"));
        key(Qt::Key_Right, 3);
        QCOMPARE(focused(), QStringLiteral("barItem_movies"));
        key(Qt::Key_Return);
        QCOMPARE(home()->current(), QStringLiteral("movies"));

        // Widening the window brings the rail back with the same section.
        _w->view().resize(1280, 720);
        QTRY_VERIFY(find(QStringLiteral("homeRail")));
        QVERIFY(!find(QStringLiteral("homeBar")));
        // The chosen section outlives the change from bar to rail.
        QCOMPARE(home()->current(), QStringLiteral("movies"));
    }

    void autostartStartsInLiveTvWithoutHome()
    {
        Setup s;
        s.autostart = true;
        QVERIFY(start(s));
        // No key has been pressed: the stored autostart setting alone decides the first section.
        QCOMPARE(home()->current(), QStringLiteral("live"));
        QVERIFY(!find(QStringLiteral("railTile_home")));
        QVERIFY(find(QStringLiteral("railTile_live")));
        QVERIFY(radioShown());
        QCOMPARE(home()->sections(), (QStringList{"live", "radio", "movies", "series", "settings"}));
    }

    void liveTvFromMoviesGoesBackToThePlayer()
    {
        QVERIFY(start({}));
        // Gives Live TV a channel to go back to.
        QCoro::waitFor(store().setLastChannel(_key, 1003));
        QVERIFY(radioShown());
        QVERIFY(tabLoaded());
        settle();
        key(Qt::Key_Left);
        key(Qt::Key_Down, 3);
        QCOMPARE(focused(), QStringLiteral("railTile_movies"));
        key(Qt::Key_Return);
        QCOMPARE(home()->current(), QStringLiteral("movies"));
        // Choosing Movies must not ask for the player; that comes with the step to Live TV below.
        QVERIFY(!homeNav().reopenPlayer());
        key(Qt::Key_Left);
        // From Movies over Radio to Live TV.
        key(Qt::Key_Up, 2);
        QCOMPARE(focused(), QStringLiteral("railTile_live"));
        key(Qt::Key_Return);
        QCOMPARE(home()->current(), QStringLiteral("live"));
        // Coming from another section with a last channel stored sets both requests.
        // invitationOpensLiveTv() has no stored channel, and there reopenPlayer() stays false.
        QVERIFY(homeNav().reopenPlayer());
        QVERIFY(homeNav().openWithMenu());

        // While the live browser reopens the player, a black cover hides
        // everything; the splash picture covers the automatic start.
        homeNav().setPlayerCover(HomeNav::BlackCover);
        QTRY_VERIFY(find(QStringLiteral("homeBlackCover")));
        // As large as the whole screen, so the rail is covered as well as the body.
        QCOMPARE(find(QStringLiteral("homeBlackCover"))->size(), find(QStringLiteral("qzHomeScreen"))->size());
        homeNav().setPlayerCover(HomeNav::SplashCover);
        QTRY_VERIFY(find(QStringLiteral("homeSplashCover")));
        // One cover replaces the other; they are not stacked.
        QVERIFY(!find(QStringLiteral("homeBlackCover")));
        shot(QStringLiteral("splash-cover"));
        homeNav().setPlayerCover(HomeNav::NoCover);
        QTRY_VERIFY(!find(QStringLiteral("homeSplashCover")));
        homeNav().setReopenPlayer(false);
        homeNav().setOpenWithMenu(false);
    }

    void exitQuestionOpensWithCancel()
    {
        QVERIFY(start({}));
        QVERIFY(tabLoaded());
        settle();
        // Back is pressed from the rail, where it brings up the exit question.
        key(Qt::Key_Left);
        key(Qt::Key_Escape);
        QTRY_VERIFY(find(QStringLiteral("qzAsk")));
        QTRY_COMPARE(focused(), QStringLiteral("qzAskOption1"));
        shot(QStringLiteral("exit-question"));
        key(Qt::Key_Return);
        QTRY_VERIFY(!find(QStringLiteral("qzAsk")));
        // Lets a quit that might have been queued take effect, so that the checks below would
        // notice it.
        QCoreApplication::processEvents();
        QVERIFY(_w->view().isVisible());
        QVERIFY(find(QStringLiteral("qzHomeScreen")));
    }

    void cardsByKeys()
    {
        Setup s;
        // The row then reads 1003, 1009, 1006, that is positions 2, 4 and 3. The favourite 1039 is
        // at position 14.
        s.watched = {1006, 1009, 1003}; // newest last
        s.favorites = {1039};
        QVERIFY(start(s));
        QVERIFY(tabLoaded());
        QVERIFY(find(QStringLiteral("homeRecentRow")));
        QVERIFY(find(QStringLiteral("homeFavoritesRow")));
        settle();
        QTRY_COMPARE(focusedCard(), QStringLiteral("2  Demo News"));
        key(Qt::Key_Right);
        QCOMPARE(focusedCard(), QStringLiteral("4  RA: Demo Radio One"));
        key(Qt::Key_Down);
        QCOMPARE(focusedCard(), QStringLiteral("14  Demo World News"));
        key(Qt::Key_Up);
        // Up stays in the section: the rail beside it is reached sideways.
        QVERIFY2(focusedCard().startsWith(QStringLiteral("2  ")) || focusedCard().startsWith(QStringLiteral("4  ")),
                 qPrintable(focused() + QLatin1Char(' ') + focusedCard()));
        // Already in the top row, so this press has no card above to go to and the focus must stay
        // on one of these two.
        key(Qt::Key_Up);
        QVERIFY(focusedCard().startsWith(QStringLiteral("2  ")) || focusedCard().startsWith(QStringLiteral("4  ")));
    }

    void favouritesAloneTakeTheFocus()
    {
        Setup s;
        // 1027 is added first, yet 1006 at position 3 is the card that gets the focus.
        s.favorites = {1027, 1006};
        QVERIFY(start(s));
        QVERIFY(tabLoaded());
        // With nothing watched there is no recent row, so the favourites are the first cards on
        // the tab.
        QVERIFY(!find(QStringLiteral("homeRecentRow")));
        settle();
        QTRY_COMPARE(focusedCard(), QStringLiteral("3  Demo Sport 1080p"));
    }

    void playingACardByKeys()
    {
        Setup s;
        s.watched = {1006, 1003};
        QVERIFY(start(s));
        Navigator &nav = _env->navigator();
        // Registered before a card is pressed, so the player's place is taken by a simple screen
        // and nothing is really played.
        nav.registerScreen(PlayerRouter::tvScreen,
                           QUrl::fromLocalFile(qztest::sourceDir() + QStringLiteral("/tests/gui/tst_home/FakePlayer.qml")));
        QList<PlayRequest> asked;
        connect(&_env->services().get<PlayerRouter>(), &PlayerRouter::opening, this,
                [&asked](const PlayRequest &r) { asked << r; });
        QVERIFY(tabLoaded());
        settle();
        QTRY_COMPARE(focusedCard(), QStringLiteral("2  Demo News"));
        key(Qt::Key_Right);
        QCOMPARE(focusedCard(), QStringLiteral("3  Demo Sport 1080p"));
        key(Qt::Key_Return);
        QTRY_COMPARE(asked.size(), 1);
        QTRY_VERIFY(find(QStringLiteral("fakePlayer")));
        const PlayRequest r = asked.first();
        QCOMPARE(r.group, QStringLiteral("*"));
        QVERIFY(r.navHome);
        // The index points at the pressed card's channel: the second card, id 1006.
        QCOMPARE(r.channels.at(r.index).streamId, 1006);
        // The request carries the full list of channels, not just the two cards of the row.
        QCOMPARE(r.channels.size(), r.all.size());
        // Playing a card moves it to the front of the recent channels, ahead of 1003, which led
        // before.
        QCOMPARE(store().recent(_key).first(), 1006);

        // The player comes back on another channel: it leads the row.
        nav.close(nav.top(), QVariant::fromValue(PlayResult{1015, QStringLiteral("*"), QString()}));
        QTRY_VERIFY(!find(QStringLiteral("fakePlayer")));
        QTRY_COMPARE(qztest::findItem(find(QStringLiteral("homeRecentRow")), QStringLiteral("homeCardTitle"))
                         ->property("text").toString(),
                     QStringLiteral("6  Demo Multi Audio"));
        // The channel the player closed with, id 1015 at position 6, is also kept as the last one.
        QCOMPARE(store().lastChannel(_key), 1015);
    }

    void invitationOpensLiveTv()
    {
        QVERIFY(start({}));
        QVERIFY(tabLoaded());
        QVERIFY(find(QStringLiteral("homeEmptyText")));
        settle();
        QTRY_COMPARE(focused(), QStringLiteral("homeEmptyLive"));
        key(Qt::Key_Return);
        QCOMPARE(home()->current(), QStringLiteral("live"));
        // Nothing has been played in this profile, so there is no player to go back to and Live TV
        // opens on its own.
        QVERIFY(!homeNav().reopenPlayer());
    }

    // The home screen and the home tab as people see them.
    void looks_data()
    {
        // Two pairs of scheme and language, each with cards and with the invitation, so four runs
        // in all.
        QTest::addColumn<QString>("scheme");
        QTest::addColumn<QString>("lang");
        QTest::addColumn<bool>("cards");
        QTest::newRow("base-en-cards") << "base" << "en" << true;
        QTest::newRow("midnight-de-cards") << "midnight" << "de" << true;
        QTest::newRow("base-en-empty") << "base" << "en" << false;
        QTest::newRow("midnight-de-empty") << "midnight" << "de" << false;
    }
    void looks()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, lang);
        QFETCH(bool, cards);
        Setup s;
        s.scheme = scheme;
        s.lang = lang;
        if (cards) {
            // A radio station, a 404 logo (position 22), an emoji name and a
            // long name among them.
            s.watched = {1066, 1009, 1090, 1006, 1003, 1036};
            s.favorites = {1039, 1027, 1012, 1030};
        }
        QVERIFY(start(s));
        QVERIFY(radioShown());
        QVERIFY(tabLoaded());
        settle();
        if (cards)
            QVERIFY(cardsDrawn());
        // Waited for in both cases, so that no logo is still missing in the picture.
        QVERIFY(logosDrawn());
        const QString tag = scheme + QLatin1Char('-') + lang + (cards ? QStringLiteral("-cards") : QStringLiteral("-empty"));
        QCOMPARE(focused(), cards ? QStringLiteral("homeCard") : QStringLiteral("homeEmptyLive"));
        // Loads the saved file again, so the border is checked in the picture that people will
        // see. The mark's place is read before the window is resized, while it still matches this
        // picture.
        const QImage picture(shot(QStringLiteral("wide-") + tag));
        QString why;
        QVERIFY2(qztest::accentBorderAt(picture, qztest::focusMarkRect(focusItem()), &why), qPrintable(why));
        _w->view().resize(640, 720);
        QTRY_VERIFY(find(QStringLiteral("homeBar")));
        // The narrow layout may show other logo boxes, so they are waited for again.
        QVERIFY(logosDrawn());
        shot(QStringLiteral("narrow-") + tag);
    }
};

QTEST_MAIN(TestHomeGui)
#include "tst_home.moc"
