// The sign-in screens in a real window against the demo provider, driven by
// keys only: operator codes, addresses, playlist links, the input pages,
// pairing by code and the saved profiles.
#include "appwindow.h"
#include "core/clock.h"
#include "core/diag.h"
#include "core/i18n.h"
#include "core/services.h"
#include "core/store.h"
#include "demopanel.h"
#include "features/signin/activate_screen.h"
#include "features/signin/input_page.h"
#include "testenv.h"
#include "focusmark.h"
#include "ui/gamepad.h"
#include "ui/navigator.h"
#include "ui/shell.h"
#include "ui/theme.h"
#include "wait.h"

#include <SDL2/SDL.h>

#include <QCoroTask>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickWindow>
#include <QTest>
#include <QUrlQuery>

using qztest::AppWindow;

namespace {
// The screen's text is compared with these strings character for character, so a change in
// wording, or even of the dash, fails the tests that use them.
const QString kUnknownCode = QStringLiteral("No operator with this code – check the code with your provider");
const QString kWrongPassword = QStringLiteral("Wrong username or password.");
const QString kRate = QStringLiteral("Too many attempts. Try again in a few minutes.");
} // namespace

// Drives the sign-in flow with key clicks and checks the result on screen, in the store and in the
// panel's request log. One demo panel serves the whole run, while init() resets it and builds
// fresh services for each test or data row. Timers run on a virtual clock that a test has to
// advance itself, whereas network answers arrive in real time and are waited for. The usual path
// is openSignIn(), enterServer(), then pairingCodeShown() or landsHome(). A helper that returns
// false belongs inside QVERIFY, or the test carries on from the wrong screen.
class TestSignIn : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoPanel> _panel;
    std::unique_ptr<qztest::EnvVar> _directory;
    std::unique_ptr<qztest::EnvVar> _logs;
    std::unique_ptr<qztest::TestServices> _env;
    // Built from the services in _env, so it has to go before they do; declaring it last gives
    // that order on destruction as well.
    std::unique_ptr<AppWindow> _w;

    QString base() const { return _panel->base(); }

    QByteArray demo(const QByteArray &method, const QString &path) { return _panel->call(method, path); }
    // The requests the panel got for a path, newest last.
    QStringList targets(const QString &path)
    {
        QStringList out;
        // "path" is compared exactly and without a query, while "target" carries the query that
        // polls() and the pairing test take apart.
        for (const auto &r : _panel->requests()) {
            if (r.toObject().value(QStringLiteral("path")).toString() == path)
                out << r.toObject().value(QStringLiteral("target")).toString();
        }
        return out;
    }

    // Polls for the code on screen now (a poll of an earlier test may still
    // reach the panel after its log was reset).
    QStringList polls()
    {
        // The label shows the code in two groups, so "ABC DEF" has to become "ABCDEF" before it
        // can match the code parameter of a request.
        const QString code = text("qzCode").remove(QLatin1Char(' '));
        QStringList out;
        for (const QString &t : targets(QStringLiteral("/app/activate/poll"))) {
            if (QUrlQuery(QUrl(t).query()).queryItemValue(QStringLiteral("code")) == code)
                out << t;
        }
        return out;
    }

    QQuickItem *find(const char *name) const { return _w->find(QLatin1String(name)); }
    QString text(const char *name) const
    {
        QQuickItem *it = find(name);
        // A missing item gives a marker such as "<qzCode missing>", so a failed comparison names
        // the item. The marker is not empty, so an isEmpty() check alone cannot tell a missing
        // item from a filled one; use find() for that.
        return it ? it->property("text").toString() : QStringLiteral("<%1 missing>").arg(QLatin1String(name));
    }
    QString focused() const { return _w->focused(); }
    // The controller of a screen on display, or null.
    template<typename State>
    State *controller(const char *screen) const
    {
        QQuickItem *it = find(screen);
        // The screen owns its controller as a direct QObject child. It is found by type alone,
        // because the empty name matches a child of any name, and deeper objects of the same type
        // are left out.
        return it ? it->findChild<State *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    }
    // One poll of the pairing screen: the tick starts it, and its answer has come.
    bool pollOnce()
    {
        auto *ctl = controller<ActivateScreenState>("qzActivateScreen");
        // A poll already on its way would be mistaken for the one started here, so that case
        // counts as a failure.
        if (!ctl || ctl->polling())
            return false;
        Clock::get().advance(ActivateScreenState::pollMs);
        // The timer fires inside advance(), so polling() must be true at once; only the panel's
        // answer needs a wait. If no poll started, this gives false without waiting.
        return ctl->polling() && qztest::waitFor([&] { return !ctl->polling(); });
    }
    void key(Qt::Key k) { QTest::keyClick(&_w->view(), k); }
    void type(const QString &s)
    {
        // toLatin1() turns a character outside Latin-1 into 0, so the strings passed in have to
        // stay within plain ASCII. The keys go to the window and reach whatever has the focus, so
        // the caller makes sure of the focus first.
        for (QChar c : s)
            QTest::keyClick(&_w->view(), c.toLatin1());
    }

    // A saved profile, not the active one (as after a sign-out).
    void savedProfile(const QString &server, const QString &user, const QString &pass, const QString &op)
    {
        Profile p;
        // The name and the user are the same here. Tests that check the store expect the key
        // "server|user", for example base() + "|demo".
        p.name = p.user = user;
        p.server = server;
        p.pass = pass;
        p.op = op;
        // Both calls are coroutines. waitFor() runs the event loop until each has finished, so the
        // profile is stored and signed out before a window is opened on it. The profile saved last
        // takes the first row, qzProfile0.
        QCoro::waitFor(_env->store().saveProfile(p));
        QCoro::waitFor(_env->store().logout());
    }
    // The window, through the splash, on the sign-in screen.
    bool openSignIn()
    {
        _w = std::make_unique<AppWindow>(_env->services());
        if (!_w->show())
            return false;
        // Moves the virtual clock past the splash, which would otherwise stay up however long the
        // test waited in real time.
        Clock::get().advance(1500);
        // In, and faded in.
        return qztest::waitFor([&] {
            return find("qzLoginScreen") && !find("qzSplash") && find("qzLoginScreen")->opacity() == 1.0;
        });
    }
    // An input page is open with the focus in its field.
    bool pageOpen()
    {
        // The username and password pages use the same field name, so this cannot tell one from
        // the other. When going from one to the next, wait for the new title first, or the old
        // page satisfies the check.
        return qztest::waitFor([&] { return focused() == QLatin1String("qzInputField"); });
    }
    // Types into the server field's page and closes it with Enter.
    bool enterServer(const QString &s)
    {
        // Keys sent before the field has the focus would land elsewhere, so this waits for it,
        // which also covers a screen that has only just appeared.
        if (!qztest::waitFor([&] { return focused() == QLatin1String("qzServerField"); }))
            return false;
        key(Qt::Key_Return);
        if (!pageOpen())
            return false;
        type(s);
        // This Enter submits the text. The function returns without waiting for the outcome, which
        // may be an error, the pairing screen or a sign-in, so the caller waits for the one it
        // expects.
        key(Qt::Key_Return);
        return true;
    }
    // The restart after a sign-in leads through the splash to the home screen.
    bool landsHome()
    {
        // Seeing the splash proves that the restart has begun. Only then is the clock moved, so
        // that the 1500 ms count for this splash and are not spent while the sign-in request is
        // still running. The limit of 10000 ms is real time.
        if (!qztest::waitFor([&] { return find("qzSplash") != nullptr; }, 10000))
            return false;
        Clock::get().advance(1500);
        return qztest::waitFor([&] { return find("qzHomeScreen") && !find("qzSplash"); }, 10000);
    }
    bool pairingCodeShown()
    {
        // The screen appears before its code does, because the code comes from the panel, so both
        // are awaited.
        return qztest::waitFor([&] { return find("qzActivateScreen") && !text("qzCode").isEmpty(); }, 10000);
    }

private slots:
    void initTestCase()
    {
        _panel = std::make_unique<DemoPanel>();
        QVERIFY(_panel->start());
        // The address is read from the panel after it has started, and the variables are set
        // before init() creates the first services.
        _directory = std::make_unique<qztest::EnvVar>("QZ_DIRECTORY_URL", base().toUtf8());
        _logs = std::make_unique<qztest::EnvVar>("QZ_LOG_URL", base().toUtf8());
    }
    void init()
    {
        // Clears the request log and the modes set by the test before, so counts of requests start
        // from zero and limits or expiry times do not leak into the next test.
        demo("POST", QStringLiteral("/_demo/reset"));
        _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock);
    }
    void cleanup()
    {
        // The picture has to be taken while the window still exists. _w is null when a test failed
        // before opening one.
        if (QTest::currentTestFailed() && _w)
            _w->shot(QStringLiteral("signin-failed-") + QString::fromLatin1(QTest::currentTestFunction()));
        // Window first, then the services it was built from.
        _w.reset();
        _env.reset();
    }

    // A code typed in lower case is looked up and stored in upper case, while the sign-in field
    // keeps it as typed. The panel's confirmation then signs in with a user and password that were
    // never typed.
    void lowerCaseCodePairsAndSignsIn()
    {
        QVERIFY(openSignIn());
        QVERIFY(enterServer(QStringLiteral("demo01")));
        QVERIFY(pairingCodeShown());
        QQuickItem *screen = find("qzActivateScreen");
        QCOMPARE(screen->property("op").toString(), QStringLiteral("DEMO01"));
        QCOMPARE(text("qzPairServer"), base());
        QCOMPARE(text("qzServerText"), QStringLiteral("demo01"));
        const QString shown = text("qzCode");
        // Three characters, a space at index 3 and three more make 7.
        QCOMPARE(shown.size(), 7);
        QCOMPARE(shown.at(3), QLatin1Char(' '));
        QTRY_COMPARE(focused(), QStringLiteral("qzUserPass"));

        // Pending while the panel has not confirmed; then the poll signs in.
        QVERIFY(pollOnce());
        QCOMPARE(polls().size(), 1);
        // The secret is not on display, so the test takes it from the query of the logged poll.
        const QString secret = QUrlQuery(QUrl(polls().constFirst()).query())
                                   .queryItemValue(QStringLiteral("secret"));
        QVERIFY(!secret.isEmpty());
        // A std::function, because the lambda has to call itself by name. QVERIFY2 inside it
        // leaves just the current call: the test is marked as failed, but the walk over the other
        // items and the rest of the test go on. An item without a text property reads as empty and
        // passes.
        std::function<void(QQuickItem *)> noSecretShown = [&](QQuickItem *it) {
            QVERIFY2(!it->property("text").toString().contains(secret), qPrintable(it->objectName()));
            for (QQuickItem *c : it->childItems())
                noSecretShown(c);
        };
        noSecretShown(_w->view().contentItem());
        // The panel knows the code without the space that is put in for reading.
        const QString code = QString(shown).remove(QLatin1Char(' '));
        demo("POST", QStringLiteral("/_demo/activate/confirm?code=") + code);
        // Only the clock is moved here. This poll succeeds and restarts the app, which takes the
        // screen down, whereas pollOnce() would go on reading that screen's controller.
        Clock::get().advance(ActivateScreenState::pollMs);
        QVERIFY(landsHome());
        const auto active = Store::get().active();
        QVERIFY(active);
        QCOMPARE(active->server, base());
        QCOMPARE(active->user, QStringLiteral("demo"));
        QCOMPARE(Store::get().password(*active), std::optional<QString>(QStringLiteral("demo")));
        QCOMPARE(active->op, QStringLiteral("DEMO01"));
        QCOMPARE(Store::get().profiles().size(), 1);

        // The secret went nowhere but the poll.
        for (const QString &line : Diag::lines())
            QVERIFY2(!line.contains(secret), qPrintable(line));
    }

    // The text has the form of an operator code but the directory does not know it, so the flow
    // stays on the first screen with the focus on Continue, ready for another try.
    void unknownCodeStaysOnStepOne()
    {
        QVERIFY(openSignIn());
        QVERIFY(enterServer(QStringLiteral("zz9zz9")));
        QTRY_COMPARE(text("qzLoginError"), kUnknownCode);
        QVERIFY(find("qzLoginError")->isVisible());
        QVERIFY(!find("qzActivateScreen"));
        QCOMPARE(text("qzLoginStep"), QStringLiteral("Step 1/2"));
        QTRY_COMPARE(focused(), QStringLiteral("qzContinue"));
        QVERIFY(!Store::get().active());
    }

    void pastedLinkSignsInWithoutPairing()
    {
        QVERIFY(openSignIn());
        // The link holds both username and password, so it is split up: the stored server is just
        // base(), the user is "demo", and no operator code is recorded.
        QVERIFY(enterServer(base() + QStringLiteral("/get.php?username=demo&password=demo&type=m3u_plus&output=ts")));
        QVERIFY(landsHome());
        // init() emptied the log, so an empty list means that this test never asked for a pairing
        // code.
        QVERIFY(targets(QStringLiteral("/app/activate/start")).isEmpty());
        const auto active = Store::get().active();
        QVERIFY(active);
        QCOMPARE(active->server, base());
        QCOMPARE(active->user, QStringLiteral("demo"));
        QCOMPARE(active->op, QString());
    }

    // Without a password the link cannot sign in by itself. It is then kept whole as the server
    // address, query included, and not cut down to its host.
    void linkWithoutPasswordLeadsToPairing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("server");
        const QString hostPort = QUrl(qEnvironmentVariable("QZ_DIRECTORY_URL")).authority();
        QTest::newRow("no password")
            << QStringLiteral("http://%1/get.php?username=demo&type=m3u").arg(hostPort)
            << QStringLiteral("http://%1/get.php?username=demo&type=m3u").arg(hostPort);
        // The scheme is added to what was typed, and the empty password parameter stays in the
        // address.
        QTest::newRow("empty password, no scheme")
            << QStringLiteral("%1/get.php?username=demo&password=").arg(hostPort)
            << QStringLiteral("http://%1/get.php?username=demo&password=").arg(hostPort);
    }
    void linkWithoutPasswordLeadsToPairing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, server);
        QVERIFY(openSignIn());
        QVERIFY(enterServer(typed));
        QTRY_VERIFY(find("qzActivateScreen"));
        QCOMPARE(text("qzPairServer"), server);
        // A link is an address and not an operator code, so the pairing screen has no code to pass
        // on.
        QCOMPARE(find("qzActivateScreen")->property("op").toString(), QString());
        QVERIFY(!Store::get().active());
    }

    void userAndPasswordPages()
    {
        QVERIFY(openSignIn());
        QVERIFY(enterServer(QStringLiteral("DEMO02")));
        QVERIFY(pairingCodeShown());
        QTRY_COMPARE(focused(), QStringLiteral("qzUserPass"));

        // A wrong password: the error above the buttons, pairing goes on.
        key(Qt::Key_Return);
        QVERIFY(pageOpen());
        QCOMPARE(text("qzInputStep"), QStringLiteral("Step 1/2"));
        QCOMPARE(text("qzInputTitle"), QStringLiteral("Username"));
        type(QStringLiteral(" demo "));
        key(Qt::Key_Return);
        // The title is awaited before pageOpen(), because the focus check alone would already be
        // true on the username page that is about to close.
        QTRY_COMPARE(text("qzInputTitle"), QStringLiteral("Password"));
        QVERIFY(pageOpen());
        QCOMPARE(text("qzInputStep"), QStringLiteral("Step 2/2"));
        type(QStringLiteral("wrong"));
        // displayText is what is drawn, one dot for each of the five letters of "wrong"; the
        // property "text" would give the letters themselves.
        QCOMPARE(find("qzInputField")->property("displayText").toString(), QStringLiteral("•••••"));
        // This time the page is submitted with its button; the username page above was submitted
        // with Enter in the field.
        key(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("qzInputButton"));
        key(Qt::Key_Return);
        QTRY_COMPARE(text("qzSignInError"), kWrongPassword);
        QVERIFY(!find("qzInputPage"));
        QQuickItem *error = find("qzSignInError");
        QQuickItem *buttons = find("qzUserPass");
        QVERIFY(error->isVisible());
        // Scene coordinates grow downwards, so the lower edge of the error must not lie below the
        // upper edge of the buttons.
        QVERIFY(error->mapToScene(QPointF(0, error->height())).y() <= buttons->mapToScene(QPointF(0, 0)).y());
        QVERIFY(!Store::get().active());
        // polls() counts the requests for the code on screen now. The virtual clock has not moved
        // since that code came, so pollOnce() adds exactly one.
        const int polled = polls().size();
        QVERIFY(pollOnce());
        QCOMPARE(polls().size(), polled + 1);
        QVERIFY(!text("qzCode").isEmpty());

        // An empty password goes back to the username page, username filled in.
        QTRY_COMPARE(focused(), QStringLiteral("qzUserPass"));
        key(Qt::Key_Return);
        QVERIFY(pageOpen());
        // After a failed sign-in the username page starts empty again; the name is kept just while
        // going back and forth between the two pages, as checked below.
        QCOMPARE(text("qzInputField"), QString());
        type(QStringLiteral("demo"));
        key(Qt::Key_Return);
        QTRY_COMPARE(text("qzInputTitle"), QStringLiteral("Password"));
        QVERIFY(pageOpen());
        // Enter in the untouched password field means an empty password, which leads back and
        // sends no sign-in.
        key(Qt::Key_Return);
        QTRY_COMPARE(text("qzInputTitle"), QStringLiteral("Username"));
        QVERIFY(pageOpen());
        QCOMPARE(text("qzInputField"), QStringLiteral("demo"));

        // Then the right password signs in.
        key(Qt::Key_Return);
        // The username page was filled in already, so Enter alone took it on to the password page
        // with "demo".
        QTRY_COMPARE(text("qzInputTitle"), QStringLiteral("Password"));
        QVERIFY(pageOpen());
        type(QStringLiteral("demo"));
        key(Qt::Key_Return);
        QVERIFY(landsHome());
        const auto active = Store::get().active();
        QVERIFY(active);
        QCOMPARE(active->server, base());
        QCOMPARE(active->op, QStringLiteral("DEMO02"));
    }

    void inputPageKeys()
    {
        QVERIFY(openSignIn());
        QTRY_COMPARE(focused(), QStringLiteral("qzServerField"));
        // Continue with an empty field opens the page instead of a request.
        key(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("qzContinue"));
        key(Qt::Key_Return);
        QVERIFY(pageOpen());
        QCOMPARE(text("qzInputTitle"), QStringLiteral("Server or operator code"));
        // The hint is looked up by its key, so rewording the translation does not break this
        // check.
        QCOMPARE(text("qzInputHint"), I18n::get().t(QStringLiteral("server_hint")));
        QVERIFY(find("qzInputNote")->isVisible());
        auto *page = controller<InputPageState>("qzInputPage");
        QVERIFY(page);
        // The keyboard is asked for 250 ms after opening, and by Select.
        QCOMPARE(page->property("keyboardRequests").toInt(), 0);
        Clock::get().advance(250);
        QCOMPARE(page->property("keyboardRequests").toInt(), 1);
        type(QStringLiteral("ab"));
        key(Qt::Key_Select);
        QCOMPARE(page->property("keyboardRequests").toInt(), 2);
        QCOMPARE(focused(), QStringLiteral("qzInputField"));
        // Game-pad A is OK as Select is: the keyboard, and the page stays open.
        {
            // A press and its release make one click, which must raise the counter by one and not
            // by two.
            Gamepad pad(&_w->view());
            pad.button(SDL_CONTROLLER_BUTTON_A, true);
            pad.button(SDL_CONTROLLER_BUTTON_A, false);
        }
        QCOMPARE(page->property("keyboardRequests").toInt(), 3);
        // Checking that something did not happen needs a little real time, so that a close set off
        // by the button would have gone through the event loop.
        QTest::qWait(50);
        QVERIFY(find("qzInputPage"));
        QCOMPARE(focused(), QStringLiteral("qzInputField"));
        QCOMPARE(text("qzInputField"), QStringLiteral("ab"));
        // Right at the end of the text goes to the button, Left comes back.
        key(Qt::Key_Left);
        // With "ab" the caret goes from 2 to 1 and back to 2, still inside the field. Only the
        // next Right, pressed at the end of the text, moves the focus to the button.
        key(Qt::Key_Right);
        QCOMPARE(focused(), QStringLiteral("qzInputField"));
        key(Qt::Key_Right);
        QCOMPARE(focused(), QStringLiteral("qzInputButton"));
        key(Qt::Key_Left);
        QCOMPARE(focused(), QStringLiteral("qzInputField"));
        // Escape closes without a result: nothing entered, the field has the focus.
        key(Qt::Key_Escape);
        QTRY_VERIFY(!find("qzInputPage"));
        QTRY_COMPARE(focused(), QStringLiteral("qzServerField"));
        QCOMPARE(text("qzServerText"), QStringLiteral("Press OK to enter"));
        // The directory is asked for codes in upper case, so "ab" would show up as AB. No such
        // request means that Escape dropped the text without sending it.
        QVERIFY(targets(QStringLiteral("/account/api/app-dir/AB")).isEmpty());
    }

    // With no expiry in the panel's answer the countdown starts from 900 s. The virtual clock lets
    // the test run through all of it without waiting.
    void startWithoutExpiresCountsDownFrom15Minutes()
    {
        demo("POST", QStringLiteral("/_demo/mode?pair_expires=absent"));
        QVERIFY(openSignIn());
        QVERIFY(enterServer(base()));
        QVERIFY(pairingCodeShown());
        QVERIFY(text("qzCountdown").endsWith(QStringLiteral("code valid for 15:00")));
        Clock::get().advance(1000);
        QTRY_VERIFY(text("qzCountdown").endsWith(QStringLiteral(" 14:59")));
        // 899 s were left and 890 pass, which leaves 9. The space before "0:09" keeps a longer
        // time such as "10:09" from matching.
        Clock::get().advance(890 * 1000);
        QTRY_VERIFY(text("qzCountdown").endsWith(QStringLiteral(" 0:09")));
        // One second more than is left: the display stops at 0:00 and does not go negative.
        Clock::get().advance(10 * 1000);
        QTRY_VERIFY(text("qzCountdown").endsWith(QStringLiteral(" 0:00")));
    }

    void expiredCodeIsReplaced()
    {
        demo("POST", QStringLiteral("/_demo/mode?pair_expires=600"));
        QVERIFY(openSignIn());
        QVERIFY(enterServer(base()));
        QVERIFY(pairingCodeShown());
        QVERIFY(text("qzCountdown").endsWith(QStringLiteral(" 10:00")));
        QVERIFY(pollOnce());
        // One poll interval has gone by on the clock: 600 s less 3 s is 597 s, shown as 9:57.
        QTRY_VERIFY(text("qzCountdown").endsWith(QStringLiteral(" 9:57")));
        // The panel forgets the code: the next poll hears "expired" and a new code follows.
        demo("POST", QStringLiteral("/_demo/reset"));
        QVERIFY(pollOnce());
        // The reset dropped pair_expires=600 along with the code, so the new code runs for the
        // default 15:00. That also tells it from the old one, which could show 10:00 at most.
        QTRY_VERIFY(text("qzCountdown").endsWith(QStringLiteral(" 15:00")));
        QVERIFY(!text("qzCode").isEmpty());
        // The reset emptied the log too, so the one start request left in it is that of the
        // replacement code.
        QCOMPARE(targets(QStringLiteral("/app/activate/start")).size(), 1);
        QTRY_COMPARE(focused(), QStringLiteral("qzUserPass"));
    }

    void rateLimitShowsRetry()
    {
        // A rate of 0 makes the panel turn down the very first request for a code, so no code box
        // is shown and the focus goes to Retry.
        demo("POST", QStringLiteral("/_demo/mode?pair_rate=0"));
        QVERIFY(openSignIn());
        QVERIFY(enterServer(base()));
        QTRY_COMPARE(text("qzStartError"), kRate);
        QVERIFY(find("qzRetry")->isVisible());
        QVERIFY(!find("qzCodeBox")->isVisible());
        QTRY_COMPARE(focused(), QStringLiteral("qzRetry"));
        // The limit has to be raised before Enter presses Retry, or the second request would be
        // refused like the first.
        demo("POST", QStringLiteral("/_demo/mode?pair_rate=5"));
        key(Qt::Key_Return);
        QVERIFY(pairingCodeShown());
        QVERIFY(!find("qzStartError")->isVisible());
        QTRY_COMPARE(focused(), QStringLiteral("qzUserPass"));
    }

    void backReturnsWithContinueFocused()
    {
        QVERIFY(openSignIn());
        QVERIFY(enterServer(QStringLiteral("DEMO01")));
        QVERIFY(pairingCodeShown());
        QTRY_COMPARE(focused(), QStringLiteral("qzUserPass"));
        // A QPointer turns null when the controller is deleted, which the wait further down relies
        // on; a plain pointer would dangle.
        QPointer<ActivateScreenState> ctl = controller<ActivateScreenState>("qzActivateScreen");
        QVERIFY(ctl);
        Clock::get().advance(ActivateScreenState::pollMs); // a poll is on its way
        QVERIFY(ctl->polling());
        // The token is a copy that can still be asked about the tasks after the controller has
        // gone.
        const qz::StopToken work = ctl->tasks().token();
        key(Qt::Key_Right);
        QCOMPARE(focused(), QStringLiteral("qzBack"));
        key(Qt::Key_Return);
        // Polling stopped with the screen: the poll on its way was aborted,
        // and the timers went with the screen's controller.
        QVERIFY(work.stopped());
        QCOMPARE(work.jobs(), 0);
        // The abort is checked right after the key, but the controller and its screen may go later
        // through the event loop, so these two are waited for.
        QTRY_VERIFY(!ctl);
        QTRY_VERIFY(!find("qzActivateScreen"));
        QTRY_COMPARE(focused(), QStringLiteral("qzContinue"));
        QCOMPARE(text("qzServerText"), QStringLiteral("DEMO01"));
    }

    // The second row is narrow enough for the buttons to wrap, which puts Back below the first
    // button, so Down leads to it and not Right.
    void pairingKeepsTheFocusInViewOnASmallWindow_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("toBack"); // the key from the first button to Back
        QTest::newRow("600x400") << QSize(600, 400) << int(Qt::Key_Right);
        QTest::newRow("480x400, buttons wrapped") << QSize(480, 400) << int(Qt::Key_Down);
    }
    void pairingKeepsTheFocusInViewOnASmallWindow()
    {
        QFETCH(QSize, size);
        QFETCH(int, toBack);
        QVERIFY(openSignIn());
        _w->view().resize(size);
        // The resize reaches the scene through the event loop. Going on before it arrives would
        // test the layout of the old size.
        QTRY_COMPARE(_w->root()->size(), QSizeF(size));
        QVERIFY(enterServer(QStringLiteral("DEMO01")));
        QVERIFY(pairingCodeShown());
        const QRectF window(QPointF(0, 0), QSizeF(size));
        auto sceneRect = [](QQuickItem *it) { return it->mapRectToScene(QRectF(0, 0, it->width(), it->height())); };
        QTRY_COMPARE(focused(), QStringLiteral("qzUserPass"));
        // The focused button may still be scrolling into view, so the check is repeated until the
        // whole button lies inside the window; on failure its rectangle is printed.
        QTRY_VERIFY2(window.contains(sceneRect(find("qzUserPass"))),
                     qPrintable(QDebug::toString(sceneRect(find("qzUserPass")))));
        key(Qt::Key(toBack));
        QCOMPARE(focused(), QStringLiteral("qzBack"));
        QTRY_VERIFY2(window.contains(sceneRect(find("qzBack"))), qPrintable(QDebug::toString(sceneRect(find("qzBack")))));
        // Real time for the picture to settle before the screenshot.
        QTest::qWait(200);
        _w->shot(QStringLiteral("signin-pairing-%1x%2").arg(size.width()).arg(size.height()));
        // Back up to the first button, and up past the code to the top.
        key(toBack == Qt::Key_Right ? Qt::Key_Left : Qt::Key_Up);
        QCOMPARE(focused(), QStringLiteral("qzUserPass"));
        QTRY_VERIFY(window.contains(sceneRect(find("qzUserPass"))));
    }

    // An empty storedServer stands for the panel's own address. In the second row the stored
    // address is out of date, and the operator code has to lead to the current one.
    void savedProfileSignsInWithOneKey_data()
    {
        QTest::addColumn<QString>("storedServer");
        QTest::addColumn<QString>("op");
        QTest::newRow("server") << QString() << QString();
        QTest::newRow("code moved to another server") << QStringLiteral("http://127.0.0.1:9") << QStringLiteral("DEMO01");
    }
    void savedProfileSignsInWithOneKey()
    {
        QFETCH(QString, storedServer);
        QFETCH(QString, op);
        const QString stored = storedServer.isEmpty() ? base() : storedServer;
        // Saved first, so it ends up below the "demo" profile, which gets the row with the focus.
        savedProfile(QStringLiteral("http://127.0.0.1:9"), QStringLiteral("other"), QStringLiteral("x"), QString());
        savedProfile(stored, QStringLiteral("demo"), QStringLiteral("demo"), op);
        QVERIFY(openSignIn());
        QTRY_COMPARE(focused(), QStringLiteral("qzProfile0"));
        key(Qt::Key_Return);
        QVERIFY(landsHome());
        const auto active = Store::get().active();
        QVERIFY(active);
        QCOMPARE(active->server, base());
        QCOMPARE(active->user, QStringLiteral("demo"));
        QCOMPARE(active->op, op);
        QStringList keys;
        for (const Profile &p : Store::get().profiles())
            keys << p.key();
        QCOMPARE(keys, QStringList({base() + QStringLiteral("|demo"), QStringLiteral("http://127.0.0.1:9|other")}));
    }

    void savedProfileThatFailsShowsTheError()
    {
        savedProfile(base(), QStringLiteral("demo"), QStringLiteral("not-the-password"), QString());
        QVERIFY(openSignIn());
        QTRY_COMPARE(focused(), QStringLiteral("qzProfile0"));
        // The generation is compared again after the failure; the same number means that the app
        // was not restarted.
        const int generation = QZApp::get().generation();
        key(Qt::Key_Return);
        QTRY_COMPARE(text("qzLoginError"), kWrongPassword);
        QCOMPARE(QZApp::get().generation(), generation);
        QVERIFY(!Store::get().active());
        // A refused sign-in neither clears nor changes the saved password.
        QCOMPARE(Store::get().password(Store::get().profiles().constFirst()), std::optional<QString>(QStringLiteral("not-the-password")));
        // The row has the focus again and can be tried once more.
        QTRY_COMPARE(focused(), QStringLiteral("qzProfile0"));
        QVERIFY(find("qzProfile0")->isEnabled());
    }

    // The key that sealed a saved password is lost: choosing the profile asks
    // for its password on the input page, and the typed one signs in and is
    // sealed anew.
    void profileWithLostKeyAsksForItsPassword()
    {
        savedProfile(base(), QStringLiteral("demo"), QStringLiteral("demo"), QString());
        // remove() succeeds only if the file was there, so this also proves that saving the
        // profile had created a key.
        QVERIFY(QFile::remove(_env->configDir() + QStringLiteral("/secret.key")));
        // The next run of the player reads the file without the key.
        _env->services().setStore(std::make_unique<Store>(_env->prefsFile())).init();
        QVERIFY(openSignIn()); // the active profile's password does not open: no home screen
        QTRY_COMPARE(focused(), QStringLiteral("qzProfile0"));
        key(Qt::Key_Return);
        QVERIFY(pageOpen());
        QCOMPARE(text("qzInputTitle"), QStringLiteral("Password"));
        type(QStringLiteral("demo"));
        key(Qt::Key_Return);
        QVERIFY(landsHome());
        const auto active = Store::get().active();
        QVERIFY(active);
        QCOMPARE(Store::get().password(*active), std::optional<QString>(QStringLiteral("demo")));
    }

    void closeButtonRemovesWithoutSigningIn()
    {
        // "demo" is saved last and so takes row 0, with "multi" in row 1.
        savedProfile(base(), QStringLiteral("multi"), QStringLiteral("multi"), QString());
        savedProfile(base(), QStringLiteral("demo"), QStringLiteral("demo"), QString());
        QVERIFY(openSignIn());
        // The first row is the active profile (as after a sign-in whose restart did not follow).
        QCoro::waitFor(Store::get().setText(QStringLiteral("active"), base() + QStringLiteral("|demo")));
        const int generation = QZApp::get().generation();

        QTRY_COMPARE(focused(), QStringLiteral("qzProfile0"));
        key(Qt::Key_Right);
        QCOMPARE(focused(), QStringLiteral("qzProfileRemove0"));
        // Left goes back to the row the button stands on.
        key(Qt::Key_Left);
        QCOMPARE(focused(), QStringLiteral("qzProfile0"));
        key(Qt::Key_Right);
        QCOMPARE(focused(), QStringLiteral("qzProfileRemove0"));
        key(Qt::Key_Return);
        QTRY_COMPARE(Store::get().profiles().size(), 1);
        QCOMPARE(Store::get().profiles().constFirst().user, QStringLiteral("multi"));
        QVERIFY(!Store::get().contains(QStringLiteral("active")));
        // The remaining profile moves up to row 0 and takes the focus, so there is no qzProfile1
        // any more.
        QTRY_COMPARE(focused(), QStringLiteral("qzProfile0"));
        QVERIFY(!find("qzProfile1"));

        // Removing one that is not active keeps "active".
        QCoro::waitFor(Store::get().setText(QStringLiteral("active"), QStringLiteral("http://elsewhere|x")));
        key(Qt::Key_Right);
        QCOMPARE(focused(), QStringLiteral("qzProfileRemove0"));
        key(Qt::Key_Return);
        QTRY_VERIFY(Store::get().profiles().isEmpty());
        QCOMPARE(Store::get().text(QStringLiteral("active")), QStringLiteral("http://elsewhere|x"));
        // With no row left the focus goes to the server field, so the keys still have a target.
        QTRY_COMPARE(focused(), QStringLiteral("qzServerField"));

        // An unchanged generation and no request to the player API together show that neither
        // removal restarted the app or signed in.
        QCOMPARE(QZApp::get().generation(), generation);
        QVERIFY(find("qzLoginScreen"));
        QVERIFY(targets(QStringLiteral("/player_api.php")).isEmpty());
    }

    void removeButtonsDimWhileBusyAndTheirTipStaysBeside()
    {
        savedProfile(base(), QStringLiteral("multi"), QStringLiteral("multi"), QString());
        savedProfile(base(), QStringLiteral("demo"), QStringLiteral("demo"), QString());
        QVERIFY(openSignIn());
        QTRY_COMPARE(focused(), QStringLiteral("qzProfile0"));
        key(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("qzProfile1"));
        key(Qt::Key_Right);
        QCOMPARE(focused(), QStringLiteral("qzProfileRemove1"));
        QQuickItem *remove0 = find("qzProfileRemove0");
        QQuickItem *remove1 = find("qzProfileRemove1");
        auto sceneRect = [](QQuickItem *it) { return it->mapRectToScene(QRectF(0, 0, it->width(), it->height())); };

        // The tip shows beside its button and covers neither button.
        QObject *tip = remove1->findChild<QObject *>(QStringLiteral("qzRemoveTip"));
        QVERIFY(tip);
        QTRY_VERIFY(tip->property("opened").toBool());
        QCOMPARE(tip->property("text").toString(), QStringLiteral("Remove"));
        const QRectF tipRect = remove1->mapRectToScene(QRectF(tip->property("x").toReal(), tip->property("y").toReal(),
                                                              tip->property("width").toReal(),
                                                              tip->property("height").toReal()));
        QVERIFY2(!tipRect.intersects(sceneRect(remove0)), qPrintable(QDebug::toString(tipRect)));
        QVERIFY2(!tipRect.intersects(sceneRect(remove1)), qPrintable(QDebug::toString(tipRect)));
        QVERIFY(QRectF(QPointF(0, 0), _w->view().size()).contains(tipRect));
        _w->shot(QStringLiteral("signin-remove-tip"));

        // While a sign-in runs the buttons are disabled and look it, as the rows do.
        QCOMPARE(remove0->opacity(), 1.0);
        // The answer is held back for 3000 ms of real time, so that the busy state lasts long
        // enough to be checked and photographed.
        demo("POST", QStringLiteral("/_demo/fault?kind=login&delay_ms=3000"));
        key(Qt::Key_Left);
        QCOMPARE(focused(), QStringLiteral("qzProfile1"));
        key(Qt::Key_Return);
        QTRY_VERIFY(!remove0->isEnabled());
        QVERIFY(!remove1->isEnabled());
        QVERIFY(remove0->opacity() < 1.0);
        // The buttons must be dimmed by the same amount as the rows, so this compares the two and
        // does not fix a number.
        QCOMPARE(remove0->opacity(), find("qzProfile0")->opacity());
        // The Continue button shows its spinner: something other than the
        // button's fill is drawn where it sits.
        QQuickItem *spinner = find("qzContinueBusy");
        QVERIFY(spinner && spinner->isVisible());
        const QRect at = spinner->mapRectToScene(QRectF(0, 0, spinner->width(), spinner->height())).toRect();
        const QColor fill = find("qzContinue")->property("color").value<QColor>();
        const auto drawn = [&] {
            const QImage img = _w->view().grabWindow();
            // The image is in device pixels and the scene in logical ones. With a ratio of 2, the
            // scene point (100, 20) is the pixel (200, 40).
            const qreal dpr = img.devicePixelRatio();
            for (int y = at.top(); y <= at.bottom(); ++y) {
                for (int x = at.left(); x <= at.right(); ++x) {
                    const QColor c = img.pixelColor(int(x * dpr), int(y * dpr));
                    // The differences of the three channels are added up, so slight shading does
                    // not count. A pixel that is 30 off in each channel gives 90 and is passed
                    // over; 31 in each gives 93 and counts as drawn.
                    if (std::abs(c.red() - fill.red()) + std::abs(c.green() - fill.green())
                            + std::abs(c.blue() - fill.blue()) > 90)
                        return true;
                }
            }
            return false;
        };
        // Each try grabs a new frame, since the spinner may not have been drawn yet in the first
        // one.
        QTRY_VERIFY(drawn());
        _w->shot(QStringLiteral("signin-busy"));
        QVERIFY(landsHome());
    }

    void continueShowsTheFocusMarkInGraphite()
    {
        // Stored before the window opens, so that the app starts with this scheme.
        QCoro::waitFor(_env->store().setText(QStringLiteral("scheme"), QStringLiteral("graphite")));
        QVERIFY(openSignIn());
        QCOMPARE(Theme::get().scheme(), QStringLiteral("graphite"));
        QTRY_COMPARE(focused(), QStringLiteral("qzServerField"));
        QQuickItem *button = find("qzContinue");
        // The place of the mark is worked out before the button has the focus, and the same
        // rectangle serves to check that the mark appears and later that it is gone.
        const QRectF mark = qztest::focusMarkRect(button);
        key(Qt::Key_Down);
        QCOMPARE(focused(), QStringLiteral("qzContinue"));
        QVERIFY(qztest::waitForMark(button, true));
        const QImage shot = _w->view().grabWindow();
        _w->shot(QStringLiteral("signin-graphite-continue"));
        QString why;
        QVERIFY2(qztest::accentBorderAt(shot, mark, &why), qPrintable(why));
        // Between the mark and the accent fill lies the background, so the two read apart.
        const QColor gap = shot.pixelColor(int((mark.left() + 2.5) * shot.devicePixelRatio()),
                                           int(mark.center().y() * shot.devicePixelRatio()));
        QVERIFY2(gap == qzBg(), qPrintable(gap.name()));
        // Unfocused, the mark is gone.
        key(Qt::Key_Up);
        QTRY_COMPARE(focused(), QStringLiteral("qzServerField"));
        QVERIFY(qztest::waitForMark(button, false));
        QVERIFY(!qztest::accentBorderAt(_w->view().grabWindow(), mark));
    }

    // Takes the three sign-in screens in each language. Texts differ between the rows, so the
    // steps go by visibility, focus and opacity and not by wording.
    void screenshots_data()
    {
        QTest::addColumn<QString>("lang");
        QTest::newRow("en") << QStringLiteral("en");
        QTest::newRow("ru") << QStringLiteral("ru");
    }
    void screenshots()
    {
        QFETCH(QString, lang);
        savedProfile(base(), QStringLiteral("demo"), QStringLiteral("demo"), QStringLiteral("DEMO01"));
        // The language is stored before the window opens, so the first screen comes up in it.
        QCoro::waitFor(_env->store().setText(QStringLiteral("lang"), lang));
        QVERIFY(openSignIn());
        QCOMPARE(I18n::get().lang(), lang);
        QTRY_COMPARE(focused(), QStringLiteral("qzProfile0"));
        key(Qt::Key_Up);
        key(Qt::Key_Up);
        QTRY_COMPARE(focused(), QStringLiteral("qzServerField"));
        QVERIFY(enterServer(QStringLiteral("zz9zz9")));
        QTRY_VERIFY(find("qzLoginError")->isVisible());
        // The picture is taken at full opacity, as a screen caught while fading in would differ
        // from run to run.
        QTRY_COMPARE(find("qzLoginScreen")->opacity(), 1.0);
        _w->shot(QStringLiteral("signin-screen-") + lang);

        key(Qt::Key_Up);
        key(Qt::Key_Up);
        QTRY_COMPARE(focused(), QStringLiteral("qzServerField"));
        key(Qt::Key_Return);
        QVERIFY(pageOpen());
        QTRY_COMPARE(find("qzInputPage")->opacity(), 1.0);
        _w->shot(QStringLiteral("signin-input-") + lang);
        key(Qt::Key_Escape);
        QTRY_VERIFY(!find("qzInputPage"));

        key(Qt::Key_Down);
        QTRY_COMPARE(focused(), QStringLiteral("qzContinue"));
        // The field still holds the unknown code; give it a known one.
        QTRY_COMPARE(focused(), QStringLiteral("qzContinue"));
        key(Qt::Key_Up);
        QTRY_COMPARE(focused(), QStringLiteral("qzServerField"));
        key(Qt::Key_Return);
        QVERIFY(pageOpen());
        // The page opens with "zz9zz9" in it, so six Backspaces empty it; without them the new
        // code would be added to the old one.
        for (int i = 0; i < 6; ++i)
            key(Qt::Key_Backspace);
        type(QStringLiteral("demo01"));
        key(Qt::Key_Return);
        QVERIFY(pairingCodeShown());
        QTRY_COMPARE(find("qzActivateScreen")->opacity(), 1.0);
        _w->shot(QStringLiteral("signin-pairing-") + lang);
    }
};

int main(int argc, char **argv)
{
    // Qt wants the graphics API chosen before the first QQuickWindow is created, and AppWindow
    // does not exist until a test opens it.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    TestSignIn t;
    // qExec() returns the number of failed tests, so the exit code is 0 only when all have passed.
    // The test object is declared after the application and is therefore destroyed before it.
    return QTest::qExec(&t, argc, argv);
}
#include "tst_signin.moc"
