// The home screen's controller without a window: its sections, the way back
// to the player, the navigation actions, the timed focus moves and the update
// check on the virtual clock, the exit question and leaving through the
// host, against the demo provider over loopback.
#include "core/clock.h"
#include "core/services.h"
#include "core/store.h"
#include "demopanel.h"
#include "features/home/home_nav.h"
#include "features/home/home_screen.h"
#include "features/home/screens.h"
#include "platform/host_services.h"
#include "provider/xtream_client.h"
#include "testenv.h"
#include "ui/navigator.h"
#include "wait.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// The host's side of the app channel: records what it is asked, answers
// "exit" only when told to.
class ExitChannel : public QzAppChannel
{
public:
    // Chooses between the two ways out: true lets the host leave by itself, false leaves the
    // request unanswered so that the window has to be closed. init() puts it back to false.
    bool answersExit = false;
    QStringList asked;
    QVariant invoke(const QString &method, const QVariant &) override
    {
        // Noted before answering, so a test can see a request that got no answer.
        asked << method;
        return method == QLatin1String("exit") && answersExit ? QVariant(true) : QVariant();
    }
};

// The host's window manager: counts the requests to close the window.
class ClosingWindow : public QzWindowManager
{
public:
    // A count rather than a flag, so that closing twice would show.
    int closed = 0;
    void setTitle(const QString &) override {}
    QString title() const override { return {}; }
    void setFullScreen(bool) override {}
    bool isFullScreen() const override { return false; }
    void close() override { ++closed; }
};

} // namespace

// One demo panel serves the whole run, while services, navigator and host context are made anew
// for each test. A test opens a controller through openHome, drives it with select, onAction, back
// or railKey, and reads the outcome from its properties, its signals, HomeNav and the two host
// doubles. Timed steps wait for the virtual clock to be advanced. The controller is local to the
// test, so it is gone before cleanup() takes the services away.
class TestHomeScreen : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoPanel> _panel;
    // Owns the services behind _nav and _homeNav. Both are borrowed pointers, set again by init()
    // and not to be used after cleanup().
    std::unique_ptr<qztest::TestServices> _env;
    // The host context takes plain pointers to this and to _window, so as members they outlive
    // each attachment.
    ExitChannel _channel;
    ClosingWindow _window;
    Navigator *_nav = nullptr;
    HomeNav *_homeNav = nullptr;

    // An empty server means the demo panel, which must have been started. The user name "demo"
    // becomes the second half of the profile key.
    Profile profile(const QString &server = {}) const
    {
        Profile p;
        p.name = p.user = p.pass = QStringLiteral("demo");
        p.server = server.isEmpty() ? _panel->base() : server;
        return p;
    }
    // The home screen as the start-up decision opens it, with its
    // controller made as its view makes it.
    std::unique_ptr<HomeScreenState> openHome(const Profile &p)
    {
        // The home screen has to be on the navigator first: its key and its profile are read back
        // from there, the same way its view gets them.
        _nav->replaceAll(home::homeScreen, {{QStringLiteral("profile"), QVariant::fromValue(p)}});
        auto home = std::make_unique<HomeScreenState>(_env->services());
        home->setScreenKey(_nav->top());
        home->setProfile(_nav->propsOf(_nav->top()).value(QStringLiteral("profile")));
        // Comes last, when the key and the profile are already set.
        home->open();
        return home;
    }
    std::unique_ptr<HomeScreenState> openHome() { return openHome(profile()); }
    // Waits until the setting is stored, so a home screen opened next starts from the new value.
    void setAutostart(bool on) { QCoro::waitFor(_env->store().setAutostart(on)); }
    bool waitForRadio(HomeScreenState &home)
    {
        // The station list travels over a real socket, so this waits for it with the event loop
        // running instead of advancing the virtual clock.
        return qztest::waitFor([&] { return home.sections().contains(QStringLiteral("radio")); });
    }

private slots:
    void initTestCase()
    {
        _panel = std::make_unique<DemoPanel>();
        // If this fails, Qt Test skips the tests that follow instead of letting each one run into
        // a missing server.
        QVERIFY(_panel->start());
    }

    void init()
    {
        _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock);
        _nav = &_env->navigator();
        _homeNav = &_env->services().get<HomeNav>();
        // The doubles live as long as the test class, so what the test before recorded is wiped
        // here.
        _channel.asked.clear();
        _channel.answersExit = false;
        _window.closed = 0;
        QzHostContext ctx;
        ctx.channel = &_channel;
        ctx.windowManager = &_window;
        Host::get().attach(ctx);
    }

    void cleanup()
    {
        // The host lets go of the channel and window before the services end. This runs after a
        // failed test too, so the next one starts clean.
        Host::get().attach(QzHostContext{});
        _env.reset();
    }

    void sectionsFollowAutostart_data()
    {
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<QStringList>("sections");
        QTest::addColumn<QString>("current");
        // With autostart on there is no Home section, and Live TV takes its place as the first one
        // shown.
        QTest::newRow("on") << true << QStringList{"live", "movies", "series", "settings"} << "live";
        QTest::newRow("off") << false << QStringList{"home", "live", "movies", "series", "settings"} << "home";
    }
    void sectionsFollowAutostart()
    {
        QFETCH(bool, autostart);
        QFETCH(QStringList, sections);
        QFETCH(QString, current);
        setAutostart(autostart);
        // A server that does not answer: no radio stations come.
        auto home = openHome(profile(QStringLiteral("http://127.0.0.1:1")));
        QCOMPARE(home->sections(), sections);
        QCOMPARE(home->current(), current);
        QCOMPARE(home->bodyView(), home::sectionView(current).view);
        // The profile key is the server address and the user name joined by "|".
        QCOMPARE(home->bodyProps().value(QStringLiteral("profileKey")).toString(),
                 QStringLiteral("http://127.0.0.1:1|demo"));
        // The body must be given the controller's own client, so the pointers are compared and not
        // just the contents.
        QCOMPARE(home->bodyProps().value(QStringLiteral("client")).value<QObject *>(), home->clientObject());
        // The failed list only means there is no Radio section.
        QVERIFY_THROWS_EXCEPTION(std::exception, qztest::run(home->client()->liveAll()));
        // Lets the controller handle the failed list as well; only then does the second comparison
        // show that it added nothing.
        QCoreApplication::processEvents();
        QCOMPARE(home->sections(), sections);
    }

    void homeGoesWhenAutostartIsSwitchedOn()
    {
        setAutostart(false);
        auto home = openHome();
        QCOMPARE(home->current(), QStringLiteral("home"));
        // The spy starts after opening, so the signals of the opening itself are not counted.
        QSignalSpy body(home.get(), &HomeScreenState::bodyChanged);
        setAutostart(true);
        QVERIFY(!home->sections().contains(QStringLiteral("home")));
        QCOMPARE(home->current(), QStringLiteral("live"));
        // Losing the current section and moving to Live TV must come as one change, or the body
        // would be built twice.
        QCOMPARE(body.count(), 1);
    }

    void radioAppearsAfterTheListLoads()
    {
        auto home = openHome();
        // Nothing has run the event loop since opening, so the list can't have arrived yet.
        QVERIFY(!home->sections().contains(QStringLiteral("radio")));
        QSignalSpy body(home.get(), &HomeScreenState::bodyChanged);
        QVERIFY(waitForRadio(*home));
        // Radio goes in right after Live TV, not at the end. Live comes first because autostart is
        // on unless a test switches it off.
        QCOMPARE(home->sections(), (QStringList{"live", "radio", "movies", "series", "settings"}));
        // The section shown stays as it is.
        QCOMPARE(home->current(), QStringLiteral("live"));
        QCOMPARE(body.count(), 0);
    }

    // Choosing Live TV from another section leads back to the player if a last channel is stored,
    // or if the player sent the user to that section. Either is enough, as the first and third
    // rows show.
    void selectingLiveTv_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("lastStored");
        QTest::addColumn<bool>("sentByPlayer");
        QTest::addColumn<bool>("backToPlayer");
        QTest::newRow("movies, last channel stored") << "movies" << true << false << true;
        QTest::newRow("movies, no last channel") << "movies" << false << false << false;
        QTest::newRow("settings the player sent to") << "settings" << false << true << true;
        // A stored channel is not enough here: Live TV is already shown, so there is nothing to
        // come back from.
        QTest::newRow("live itself") << "live" << true << false << false;
    }
    void selectingLiveTv()
    {
        QFETCH(QString, from);
        QFETCH(bool, lastStored);
        QFETCH(bool, sentByPlayer);
        QFETCH(bool, backToPlayer);
        auto home = openHome();
        // Stored under the key of the opened home screen, since the last channel is kept per
        // profile.
        if (lastStored)
            QCoro::waitFor(_env->store().setLastChannel(home->profileKey(), 1003));
        // Both ways lead to the same section, but onAction marks it as one the player sent to, and
        // select does not.
        if (sentByPlayer)
            home->onAction(from);
        else
            home->select(from);
        QCOMPARE(home->current(), from);
        QCOMPARE(home->returnToPlayer(), sentByPlayer);
        QSignalSpy body(home.get(), &HomeScreenState::bodyChanged);

        home->select(QStringLiteral("live"));
        QCOMPARE(home->current(), QStringLiteral("live"));
        // The mark is used up by the step to Live TV, so a later visit to a section does not
        // inherit it.
        QCOMPARE(home->returnToPlayer(), false);
        QCOMPARE(_homeNav->reopenPlayer(), backToPlayer);
        QCOMPARE(_homeNav->openWithMenu(), backToPlayer);
        // A live browser is made unless the live one stays.
        QCOMPARE(body.count(), from == QLatin1String("live") ? 0 : 1);
        QCOMPARE(home->bodyProps().value(QStringLiteral("radio")), QVariant(false));
    }

    void backFromASectionThePlayerSentTo()
    {
        auto home = openHome();
        home->onAction(QStringLiteral("settings"));
        QVERIFY(home->returnToPlayer());
        QCOMPARE(home->bodyProps().value(QStringLiteral("backToPlayer")), QVariant(true));
        QSignalSpy asked(_nav, &Navigator::asked);
        home->back();
        // Back leads to the player here, so the exit question must not appear.
        QCOMPARE(asked.count(), 0);
        QVERIFY(_homeNav->reopenPlayer());
        QVERIFY(_homeNav->openWithMenu());
        QCOMPARE(home->current(), QStringLiteral("live"));
        QVERIFY(!home->returnToPlayer());

        // Chosen from the rail, Settings has no way back to the player.
        home->select(QStringLiteral("settings"));
        QCOMPARE(home->bodyProps().value(QStringLiteral("backToPlayer")), QVariant(false));
    }

    // An action that opens Settings, Movies, Series or Radio also marks the way back to the
    // player. Home is obeyed only while that section exists, "live" only from Radio, and an empty
    // or unknown action changes nothing.
    void actions_data()
    {
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("current");
        QTest::addColumn<bool>("returnToPlayer");
        QTest::addColumn<bool>("reopen");
        QTest::newRow("settings") << true << "live" << "settings" << "settings" << true << false;
        QTest::newRow("movies") << true << "live" << "movies" << "movies" << true << false;
        QTest::newRow("series") << true << "live" << "series" << "series" << true << false;
        QTest::newRow("radio") << true << "live" << "radio" << "radio" << true << false;
        QTest::newRow("home") << false << "movies" << "home" << "home" << false << false;
        QTest::newRow("home while absent") << true << "movies" << "home" << "movies" << false << false;
        // Reopens the player without its menu, whereas choosing Live TV on the rail asks for both.
        QTest::newRow("live from radio") << true << "radio" << "live" << "live" << false << true;
        QTest::newRow("live from movies") << true << "movies" << "live" << "movies" << false << false;
        QTest::newRow("empty") << true << "movies" << "" << "movies" << false << false;
        QTest::newRow("unknown") << true << "movies" << "guide" << "movies" << false << false;
    }
    void actions()
    {
        QFETCH(bool, autostart);
        QFETCH(QString, from);
        QFETCH(QString, action);
        QFETCH(QString, current);
        QFETCH(bool, returnToPlayer);
        QFETCH(bool, reopen);
        setAutostart(autostart);
        auto home = openHome();
        // Radio must be there before the rows that start from it or go to it can work; the other
        // rows wait as well, so the list can't arrive halfway through.
        QVERIFY(waitForRadio(*home));
        home->select(from);
        QCOMPARE(home->current(), from);
        home->onAction(action);
        QCOMPARE(home->current(), current);
        QCOMPARE(home->returnToPlayer(), returnToPlayer);
        QCOMPARE(_homeNav->reopenPlayer(), reopen);
        QVERIFY(!_homeNav->openWithMenu());
        QCOMPARE(_window.closed, 0);
    }

    // The host is asked first. Its "true" means it leaves by itself; without that answer the
    // window is closed instead, exactly once.
    void exitActionLeavesAtOnce_data()
    {
        QTest::addColumn<bool>("hostAnswers");
        QTest::newRow("the host leaves") << true;
        QTest::newRow("the window closes") << false;
    }
    void exitActionLeavesAtOnce()
    {
        QFETCH(bool, hostAnswers);
        _channel.answersExit = hostAnswers;
        auto home = openHome();
        QSignalSpy asked(_nav, &Navigator::asked);
        home->onAction(QStringLiteral("exit"));
        // Unlike back(), the exit action does not ask the user.
        QCOMPARE(asked.count(), 0);
        QVERIFY(_channel.asked.contains(QStringLiteral("exit")));
        QCOMPARE(_window.closed, hostAnswers ? 0 : 1);
    }

    void backAsksBeforeLeaving_data()
    {
        // The answer is an index into the options: 0 is Exit and 1 is Cancel. -1 means the
        // question was closed without a choice.
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("leaves");
        QTest::newRow("cancel") << 1 << false;
        QTest::newRow("dismissed") << -1 << false;
        QTest::newRow("exit") << 0 << true;
    }
    void backAsksBeforeLeaving()
    {
        QFETCH(int, answer);
        QFETCH(bool, leaves);
        auto home = openHome();
        QSignalSpy asked(_nav, &Navigator::asked);
        home->back();
        QCOMPARE(asked.count(), 1);
        // The signal carries the question's number first, needed below to answer it, and its
        // properties second.
        const QVariantMap props = asked.at(0).at(1).toMap();
        QCOMPARE(props.value(QStringLiteral("title")).toString(), QStringLiteral("Exit the app?"));
        QCOMPARE(props.value(QStringLiteral("options")).toStringList(), (QStringList{"Exit", "Cancel"}));
        // Points at Cancel, so a stray press of OK does not leave the app.
        QCOMPARE(props.value(QStringLiteral("firstFocus")).toInt(), 1);
        // Back again while the question is open asks nothing more.
        home->back();
        QCOMPARE(asked.count(), 1);
        _nav->answer(asked.at(0).at(0).toInt(), answer);
        // Leaving goes on in the event loop after the answer, so this waits for it. For the other
        // answers it passes at once with 0, and the events handled next would bring out a late
        // close.
        QTRY_COMPARE(_window.closed, leaves ? 1 : 0);
        QCoreApplication::processEvents();
        QCOMPARE(_window.closed, leaves ? 1 : 0);
        QCOMPARE(_channel.asked.contains(QStringLiteral("exit")), leaves);
    }

    // Each delay is tested from both sides: one millisecond short of it nothing may have happened,
    // and the next one must bring the signal.
    void movingIntoTheBody()
    {
        auto home = openHome();
        QSignalSpy body(home.get(), &HomeScreenState::focusBody);
        QSignalSpy first(home.get(), &HomeScreenState::focusFirstControl);
        home->select(QStringLiteral("movies"));
        Clock::get().advance(HomeScreenState::bodyFocusMs - 1);
        QCOMPARE(body.count(), 0);
        Clock::get().advance(1);
        QCOMPARE(body.count(), 1);
        // The second delay starts when the first one ends, so the first control gets the focus at
        // bodyFocusMs + firstControlMs after the choice.
        Clock::get().advance(HomeScreenState::firstControlMs - 1);
        QCOMPARE(first.count(), 0);
        Clock::get().advance(1);
        QCOMPARE(first.count(), 1);

        // Live TV places the focus itself.
        home->select(QStringLiteral("live"));
        Clock::get().advance(1000);
        QCOMPARE(body.count(), 1);

        // A screen on top of the home screen keeps its focus.
        home->select(QStringLiteral("series"));
        // The top of the navigator no longer has this controller's key, so the move that select()
        // has just started must come to nothing.
        _nav->open(home::homeScreen);
        Clock::get().advance(1000);
        QCOMPARE(body.count(), 1);
        QCOMPARE(first.count(), 1);
    }

    // Home on opening behaves like a chosen section and is given the focus; Live TV places it
    // itself, so no move is made.
    void theFirstSectionGetsTheFocusUnlessItIsLive_data()
    {
        QTest::addColumn<bool>("autostart");
        QTest::addColumn<int>("moves");
        QTest::newRow("home") << false << 1;
        QTest::newRow("live") << true << 0;
    }
    void theFirstSectionGetsTheFocusUnlessItIsLive()
    {
        QFETCH(bool, autostart);
        QFETCH(int, moves);
        setAutostart(autostart);
        // Spelled out instead of calling openHome(), because the spy has to be connected before
        // open() runs.
        _nav->replaceAll(home::homeScreen, {{QStringLiteral("profile"), QVariant::fromValue(profile())}});
        HomeScreenState home(_env->services());
        home.setScreenKey(_nav->top());
        home.setProfile(QVariant::fromValue(profile()));
        QSignalSpy body(&home, &HomeScreenState::focusBody);
        home.open();
        Clock::get().advance(1000);
        QCOMPARE(body.count(), moves);
    }

    void updateCheckThreeSecondsAfterOpening()
    {
        int checks = 0;
        // The check is a callback kept by HomeNav, so it can be set before a home screen exists.
        // It refers to the local counter and is replaced by an empty one further down.
        _homeNav->setUpdateCheck([&checks] { ++checks; });
        auto home = openHome();
        Clock::get().advance(HomeScreenState::updateCheckMs - 1);
        QCOMPARE(checks, 0);
        Clock::get().advance(1);
        QCOMPARE(checks, 1);
        // The check runs once for each opening and does not repeat.
        Clock::get().advance(60000);
        QCOMPARE(checks, 1);

        // A screen that went before its time checks nothing.
        auto second = openHome();
        // The controller is destroyed while its delay is still running, so that delay must end
        // with it.
        second.reset();
        Clock::get().advance(HomeScreenState::updateCheckMs);
        QCOMPARE(checks, 1);

        // With no check registered the time passes quietly.
        _homeNav->setUpdateCheck({});
        auto third = openHome();
        Clock::get().advance(HomeScreenState::updateCheckMs);
        QCOMPARE(checks, 1);
    }

    // Up and down go by the focused tile and are swallowed at the two ends of the rail, so the
    // focus can't slip off. Right goes by the section shown: in Settings it runs the callback
    // whatever tile has the focus, as the "movies" row shows.
    void railKeys_data()
    {
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("tile");
        QTest::addColumn<bool>("swallowed");
        QTest::addColumn<int>("settingsFocus");
        QTest::newRow("up on the first tile") << "live" << int(Qt::Key_Up) << "live" << true << 0;
        QTest::newRow("up on another tile") << "live" << int(Qt::Key_Up) << "movies" << false << 0;
        QTest::newRow("down on the last tile") << "live" << int(Qt::Key_Down) << "settings" << true << 0;
        QTest::newRow("down on another tile") << "live" << int(Qt::Key_Down) << "series" << false << 0;
        QTest::newRow("right in settings") << "settings" << int(Qt::Key_Right) << "settings" << true << 1;
        QTest::newRow("right in settings from another tile") << "settings" << int(Qt::Key_Right) << "movies" << true << 1;
        QTest::newRow("right elsewhere") << "movies" << int(Qt::Key_Right) << "movies" << false << 0;
        QTest::newRow("left") << "movies" << int(Qt::Key_Left) << "movies" << false << 0;
    }
    void railKeys()
    {
        QFETCH(QString, current);
        QFETCH(int, key);
        QFETCH(QString, tile);
        QFETCH(bool, swallowed);
        QFETCH(int, settingsFocus);
        int runs = 0;
        _homeNav->setSettingsFocus([&runs] { ++runs; });
        // With no server there is no Radio tile, so the rail is fixed: live is its first tile and
        // settings its last.
        auto home = openHome(profile(QStringLiteral("http://127.0.0.1:1")));
        home->select(current);
        QCOMPARE(home->railKey(key, tile), swallowed);
        QCOMPARE(runs, settingsFocus);
        // The callback refers to the local counter, so it is dropped before that goes out of
        // scope.
        _homeNav->setSettingsFocus({});
    }

    void standInsUntilTheSectionViewsExist()
    {
        // Every section has a body; the settings stand-in is the small
        // settings of the home screen.
        for (const QString &s : HomeScreenState::allSections) {
            const home::SectionView v = home::sectionView(s);
            // The view is a resource address; a colon before its path gives the name under which
            // QFile finds it. The section's name goes into the failure message, as the loop has no
            // rows to tell them apart.
            QVERIFY2(QFile::exists(QLatin1Char(':') + v.view.path()), qPrintable(s));
        }
        // Which file stands for Settings depends on whether the Settings module is built into this
        // program, so the expected name is chosen by looking for it.
        const bool settingsTab = QFile::exists(QStringLiteral(":/qt/qml/Qz/Settings/SettingsTab.qml"));
        QCOMPARE(home::sectionView(QStringLiteral("settings")).view.fileName(),
                 settingsTab ? QStringLiteral("SettingsTab.qml") : QStringLiteral("HomeSettings.qml"));
        QCOMPARE(home::sectionView(QStringLiteral("home")).view.fileName(), QStringLiteral("HomeTab.qml"));
    }
};

QTEST_MAIN(TestHomeScreen)
#include "tst_home_screen.moc"
