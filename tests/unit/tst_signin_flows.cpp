// The sign-in flows without a window: the controllers and the navigator,
// against the demo provider over loopback, on the virtual clock. The test
// plays the frame and the user: it watches which screen the navigator opens,
// makes that screen's controller as its view would, and closes input pages
// with what a user would type.
#include "core/clock.h"
#include "core/i18n.h"
#include "core/store.h"
#include "demopanel.h"
#include "features/signin/activate_screen.h"
#include "features/signin/login_screen.h"
#include "features/signin/screens.h"
#include "testenv.h"
#include "ui/navigator.h"
#include "wait.h"

#include <QSignalSpy>
#include <QTest>

// One demo provider serves the whole run, while the services and the navigator are new for each
// test. Answers from the provider take real time, so tests wait for them; polling moves only when
// the virtual clock is advanced.
class TestSignInFlows : public QObject
{
    Q_OBJECT
    std::unique_ptr<DemoPanel> _panel;
    // Points the directory lookup at the demo provider. It is declared after _panel and so is
    // undone before the provider goes.
    std::unique_ptr<qztest::EnvVar> _directory;
    std::unique_ptr<qztest::TestServices> _env;
    Navigator *_nav = nullptr;

    QString base() const { return _panel->base(); }
    QString topId() const { return _nav->idOf(_nav->top()); }

    // Waits until the navigator shows screen `id` on top; its key.
    int shown(const QString &id)
    {
        // Gives 0 when the screen does not appear in time; callers treat 0 as a failure.
        return qztest::waitFor([&] { return topId() == id; }) ? _nav->top() : 0;
    }
    // The user types `text` into the input page on top and presses Enter.
    bool type(const QString &text)
    {
        const int key = shown(signin::inputScreen);
        if (!key)
            return false;
        // Closing with the text is how an input page delivers its answer. The page leaves the
        // stack at once, so a following type() waits for the next page and cannot hit this one
        // again.
        _nav->close(key, text);
        return true;
    }
    // The pairing screen's controller, made as its view makes it.
    std::unique_ptr<ActivateScreenState> showActivate()
    {
        const int key = shown(signin::activateScreen);
        if (!key)
            return nullptr;
        // The opener passes server and op as props; they are read back from the navigator, as the
        // frame would hand them to the view.
        const QVariantMap props = _nav->propsOf(key);
        auto ctl = std::make_unique<ActivateScreenState>(_env->services());
        ctl->setScreenKey(key);
        ctl->setServer(props.value(QStringLiteral("server")).toString());
        ctl->setOp(props.value(QStringLiteral("op")).toString());
        // Comes last, because the key, server and op must be in place before the controller begins
        // its work. The caller owns the controller, and destroying it plays the view going away.
        ctl->start();
        return ctl;
    }
    // One poll: the tick starts it, and its answer has come.
    bool pollOnce(ActivateScreenState &ctl)
    {
        Clock::get().advance(ActivateScreenState::pollMs);
        // polling() must be true right after the tick, or no poll was started and the result is
        // false. The clock stands still during the wait, so no second poll can begin.
        return ctl.polling() && qztest::waitFor([&] { return !ctl.polling(); });
    }
    void savedProfile(const QString &server, const QString &user, const QString &pass, const QString &op)
    {
        Profile p;
        p.name = p.user = user;
        p.server = server;
        p.pass = pass;
        p.op = op;
        QCoro::waitFor(_env->store().saveProfile(p));
        // Leaves the profile in the saved list but no account active, which is how the login
        // screen finds it.
        QCoro::waitFor(_env->store().logout());
    }

private slots:
    void initTestCase()
    {
        _panel = std::make_unique<DemoPanel>();
        QVERIFY(_panel->start());
        // Set once here, after the panel has started and before init() builds the first services.
        _directory = std::make_unique<qztest::EnvVar>("QZ_DIRECTORY_URL", base().toUtf8());
    }
    void init()
    {
        // The provider outlives the single tests, so confirmations and faults set by the previous
        // one are cleared first.
        _panel->call("POST", QStringLiteral("/_demo/reset"));
        _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock);
        _nav = &_env->navigator();
    }
    void cleanup() { _env.reset(); }

    void codeDirectoryPairingSignedIn()
    {
        LoginScreenState login(_env->services());
        QSignalSpy focus(&login, &LoginScreenState::focusRequested);
        login.edit();
        QVERIFY(type(QStringLiteral("demo01")));
        // The focus request shows that the login step has finished with the input; a good entry
        // moves the focus to the button.
        QTRY_COMPARE(focus.count(), 1);
        QCOMPARE(focus.at(0).at(0).toString(), QStringLiteral("button"));
        auto act = showActivate();
        QVERIFY(act);
        QVERIFY(!login.busy());
        QCOMPARE(login.entered(), QStringLiteral("demo01"));
        // The code is put in upper case for the pairing, while the field above keeps what was
        // typed.
        QCOMPARE(act->op(), QStringLiteral("DEMO01"));
        QCOMPARE(act->pairingServer(), base());

        QTRY_VERIFY(!act->code().isEmpty());
        // Exact, because the virtual clock has not moved since the code arrived.
        QCOMPARE(act->countdown(), QStringLiteral("15:00"));
        QVERIFY(pollOnce(*act)); // not confirmed yet
        QVERIFY(!act->done());
        _panel->call("POST", QStringLiteral("/_demo/activate/confirm?code=") + act->code());
        // Read before the poll that succeeds, since that poll already raises it.
        const int generation = _nav->generation();
        QVERIFY(pollOnce(*act));
        QVERIFY(act->done());
        QCOMPARE(_nav->generation(), generation + 1); // restarted: the home screen follows
        QCOMPARE(_nav->depth(), 0);
        const auto active = _env->store().active();
        QVERIFY(active);
        QCOMPARE(active->server, base());
        QCOMPARE(active->user, QStringLiteral("demo"));
        QCOMPARE(active->op, QStringLiteral("DEMO01"));
    }

    void addressPairingByUsernameAndPassword()
    {
        LoginScreenState login(_env->services());
        login.edit();
        // The spaces around the address and the slash at its end are dropped: the pairing server
        // must equal base().
        QVERIFY(type(QStringLiteral(" ") + base() + QStringLiteral("/ ")));
        auto act = showActivate();
        QVERIFY(act);
        QCOMPARE(act->op(), QString());
        QCOMPARE(act->pairingServer(), base());

        const int generation = _nav->generation();
        act->signInWithUserPass();
        QVERIFY(type(QStringLiteral("demo")));
        QVERIFY(shown(signin::inputScreen));
        // The second input page asks for the password and is marked as such in its props.
        QCOMPARE(_nav->propsOf(_nav->top()).value(QStringLiteral("password")).toBool(), true);
        QVERIFY(type(QStringLiteral("wrong")));
        QTRY_COMPARE(act->signInError(), I18n::get().t(QStringLiteral("err_auth")));
        // A refused sign-in neither restarts nor leaves an account behind; the pairing screen
        // stays and can be used again.
        QCOMPARE(_nav->generation(), generation);
        QVERIFY(!_env->store().active());

        // An empty password goes back to the username page, filled in.
        act->signInWithUserPass();
        QVERIFY(type(QStringLiteral("demo")));
        QVERIFY(type(QString()));
        QVERIFY(shown(signin::inputScreen));
        // The name typed before is offered again, so only the password has to be corrected.
        QCOMPARE(_nav->propsOf(_nav->top()).value(QStringLiteral("initialText")).toString(), QStringLiteral("demo"));
        QVERIFY(type(QStringLiteral("demo")));
        QVERIFY(type(QStringLiteral("demo")));
        QTRY_COMPARE(_nav->generation(), generation + 1);
        QCOMPARE(_env->store().active()->server, base());
    }

    void playlistLinkSignsInAtOnce()
    {
        LoginScreenState login(_env->services());
        const int generation = _nav->generation();
        login.edit();
        // The link already carries user name and password, so no pairing screen comes in between.
        // Only its server part is kept in the profile.
        QVERIFY(type(base() + QStringLiteral("/get.php?username=demo&password=demo&type=m3u_plus")));
        QTRY_COMPARE(_nav->generation(), generation + 1);
        QVERIFY(!login.busy());
        QCOMPARE(login.error(), QString());
        const auto active = _env->store().active();
        QVERIFY(active);
        QCOMPARE(active->server, base());
        QCOMPARE(active->op, QString());
    }

    // The error column holds a translation key, and an empty one means success. The same column
    // decides whether a restart and an active account are expected.
    void savedProfileSignsIn_data()
    {
        QTest::addColumn<QString>("pass");
        QTest::addColumn<QString>("error");
        QTest::newRow("right password") << "demo" << "";
        QTest::newRow("wrong password") << "nope" << "err_auth";
    }
    void savedProfileSignsIn()
    {
        QFETCH(QString, pass);
        QFETCH(QString, error);
        savedProfile(base(), QStringLiteral("demo"), pass, QString());
        LoginScreenState login(_env->services());
        QCOMPARE(login.profiles().size(), 1);
        const int generation = _nav->generation();
        // A profile is addressed by server and user joined with "|".
        login.useProfile(base() + QStringLiteral("|demo"));
        // Busy is set before the call returns; the answer comes later.
        QVERIFY(login.busy());
        QTRY_VERIFY(!login.busy());
        QCOMPARE(login.error(), error.isEmpty() ? QString() : I18n::get().t(error));
        QCOMPARE(_nav->generation(), generation + (error.isEmpty() ? 1 : 0));
        QCOMPARE(_env->store().active().has_value(), error.isEmpty());
    }

    void unknownCodeStaysOnTheFirstStep()
    {
        LoginScreenState login(_env->services());
        login.edit();
        QVERIFY(type(QStringLiteral("zz9zz9")));
        QTRY_COMPARE(login.error(), I18n::get().t(QStringLiteral("err_opcode")));
        QVERIFY(!login.busy());
        // The input page has closed and no pairing screen was opened.
        QCOMPARE(_nav->depth(), 0);
    }

    void backFromTheInputPage()
    {
        LoginScreenState login(_env->services());
        QSignalSpy focus(&login, &LoginScreenState::focusRequested);
        login.edit();
        _nav->back(shown(signin::inputScreen));
        QTRY_COMPARE(focus.count(), 1);
        // Nothing was entered, so the focus returns to the field and not to the button.
        QCOMPARE(focus.at(0).at(0).toString(), QStringLiteral("field"));
        QCOMPARE(login.entered(), QString());
        QCOMPARE(_nav->depth(), 0);
    }

    void backFromPairing()
    {
        LoginScreenState login(_env->services());
        QSignalSpy focus(&login, &LoginScreenState::focusRequested);
        login.edit();
        QVERIFY(type(QStringLiteral("DEMO01")));
        auto act = showActivate();
        QVERIFY(act);
        QTRY_VERIFY(!act->code().isEmpty());
        Clock::get().advance(ActivateScreenState::pollMs);
        // The answer is deliberately not waited for: going back has to meet a poll in progress.
        QVERIFY(act->polling()); // a poll on its way
        // Taken before going back, so the number of running jobs can still be read once the screen
        // has closed.
        const qz::StopToken work = act->tasks().token();
        // Drops the request sent when the input page completed, so the one counted below comes
        // from going back.
        focus.clear();
        act->back();
        // The poll was aborted and nothing more is polled.
        QCOMPARE(work.jobs(), 0);
        QVERIFY(!act->pollTimerActive());
        QCOMPARE(_nav->depth(), 0);
        QTRY_COMPARE(focus.count(), 1);
        QCOMPARE(focus.at(0).at(0).toString(), QStringLiteral("button"));
        QCOMPARE(login.entered(), QStringLiteral("DEMO01"));
    }

    void backFromTheUsernamePage()
    {
        LoginScreenState login(_env->services());
        login.edit();
        QVERIFY(type(base()));
        auto act = showActivate();
        QVERIFY(act);
        act->signInWithUserPass();
        _nav->back(shown(signin::inputScreen));
        QTRY_COMPARE(topId(), signin::activateScreen);
        // Lets whatever the closed page still had queued run, so the checks below see the final
        // state.
        QCoreApplication::processEvents();
        QVERIFY(!act->signingIn());
        QCOMPARE(act->signInError(), QString());
        // It can be asked again.
        act->signInWithUserPass();
        // The step has been left cleanly enough to open the username page a second time.
        QVERIFY(shown(signin::inputScreen));
    }

    void screenGoingKeepsASignInUnderWay()
    {
        // The pairing screen goes while a sign-in with username and password
        // is on its way: the screen's own work ends with it, nothing restarts,
        // and the sign-in, once it succeeds, is kept.
        _panel->call("POST", QStringLiteral("/_demo/fault?kind=login&delay_ms=500"));
        LoginScreenState login(_env->services());
        login.edit();
        QVERIFY(type(base()));
        auto act = showActivate();
        QVERIFY(act);
        act->signInWithUserPass();
        QVERIFY(type(QStringLiteral("demo")));
        QVERIFY(type(QStringLiteral("demo")));
        // The delay set on the provider keeps the sign-in under way long enough to be seen here.
        QTRY_VERIFY(act->signingIn());
        const qz::StopToken work = act->tasks().token();
        const int generation = _nav->generation();
        // Destroying the controller stands for the view going away in the middle of the sign-in.
        act.reset();
        QCOMPARE(work.jobs(), 0);
        // The account becomes active although the controller is gone, so the sign-in itself is not
        // one of the screen's jobs counted above.
        QTRY_VERIFY(_env->store().active());
        QCOMPARE(_env->store().active()->server, base());
        // The restart belongs to the screen's own work, so it does not happen once the screen is
        // gone.
        QCOMPARE(_nav->generation(), generation);
    }
};

QTEST_GUILESS_MAIN(TestSignInFlows)
#include "tst_signin_flows.moc"
