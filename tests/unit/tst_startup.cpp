/*
 * Checks how the app starts: decide() chooses between home and sign-in from a profile, a directory
 * look-up and the store, and SplashState carries that choice to the navigator no earlier than its
 * minimum time. init() builds fresh services with a virtual clock for every test row, so time
 * moves by Clock::advance(). Work released by it may still be queued, which is why processEvents()
 * or a QTRY_ macro follows. A fake directory stands in for the network and counts its calls and
 * stops. One more test sorts QML messages into handled failures and real errors.
 */
#include "app/main.h"
#include "app/screens.h"
#include "app/startup.h"
#include "core/clock.h"
#include "core/services.h"
#include "core/store.h"
#include "features/signin/screens.h"
#include "testenv.h"
#include "ui/navigator.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Name and user are both "u", so a profile's key is its server followed by "|u", and two profiles
// with different servers are separate entries in the store. An empty op means there is no code to
// look up.
Profile prof(const QString &server, const QString &op)
{
    Profile p;
    p.name = QStringLiteral("u");
    p.server = server;
    p.user = QStringLiteral("u");
    p.pass = QStringLiteral("p");
    p.op = op;
    return p;
}

// What a directory look-up went through.
struct Lookups {
    // Counted on entry, before any wait, so a look-up that is stopped later appears in both
    // counters.
    int calls = 0;
    int stopped = 0; // look-ups that were told to stop
};

// A directory that answers after `delayMs` of (virtual) time with `answer`.
Resolver directory(std::optional<QString> answer, qint64 delayMs = 0, Lookups *seen = nullptr)
{
    // The captures live in the lambda object and not in the coroutine frame, so the Resolver must
    // outlive a look-up that is still waiting, and so must the Lookups behind seen. code and stop
    // are taken by value because parameters are copied into the frame.
    return [answer, delayMs, seen](QString code, qz::StopToken stop) -> QCoro::Task<std::optional<QString>> {
        Q_UNUSED(code);
        if (seen)
            ++seen->calls;
        // Without a delay the coroutine never suspends and its answer is there at once.
        if (delayMs > 0) {
            try {
                // until(stop) ends the sleep early with qz::Cancelled when the token is stopped;
                // that is how an abandoned look-up becomes visible in the counters.
                co_await Clock::get().sleep(delayMs).until(stop);
            } catch (const qz::Cancelled &) {
                if (seen)
                    ++seen->stopped;
                // Without the rethrow the coroutine would run on to co_return and deliver an
                // answer although it was cancelled.
                throw;
            }
        }
        co_return answer;
    };
}

// d means something once done is true; until then it is a default Decision.
struct Outcome {
    bool done = false;
    Decision d;
};

// Starts decide() and returns without waiting for it. The callback holds its own share of the
// outcome, so a test that fails and returns early leaves no dangling pointer behind. The store is
// passed by reference and must outlive the decision.
std::shared_ptr<Outcome> start(std::optional<Profile> p, Resolver r, Store &s)
{
    auto out = std::make_shared<Outcome>();
    qz::whenDone(decide(std::move(p), std::move(r), s), [out](Decision d) {
        out->d = std::move(d);
        out->done = true;
    });
    return out;
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT
    std::unique_ptr<qztest::TestServices> _env;
    // Borrowed from _env: valid from init() to cleanup() and not to be deleted here.
    Store *_store = nullptr;

private slots:
    // Qt Test calls this before each row of a data-driven test too, so no saved profile or clock
    // time carries over.
    void init()
    {
        _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock);
        _store = &_env->store();
    }
    void cleanup() { _env.reset(); }

    // The directory would answer if it were asked; zero calls proves that nothing is looked up
    // without a profile.
    void noProfileGoesToSignIn()
    {
        Lookups seen;
        auto o = start(std::nullopt, directory(QStringLiteral("http://x"), 0, &seen), *_store);
        QTRY_VERIFY(o->done);
        QCOMPARE(o->d.screen, Decision::Login);
        QCOMPARE(seen.calls, 0);
    }

    // One profile is saved, but the active key names another that does not exist. The saved one
    // must not be picked in its place.
    void unknownActiveGoesToSignIn()
    {
        QCoro::waitFor(_store->saveProfile(prof(QStringLiteral("http://a"), {})));
        QCoro::waitFor(_store->setText(QStringLiteral("active"), QStringLiteral("http://nobody|x")));
        auto o = start(_store->active(), directory(std::nullopt), *_store);
        QTRY_VERIFY(o->done);
        QCOMPARE(o->d.screen, Decision::Login);
    }

    void profileWithoutCodeGoesHomeWithoutAsking()
    {
        Lookups seen;
        const Profile p = prof(QStringLiteral("http://a"), {});
        auto o = start(p, directory(QStringLiteral("http://b"), 0, &seen), *_store);
        QTRY_VERIFY(o->done);
        QCOMPARE(o->d.screen, Decision::Home);
        QCOMPARE(o->d.profile->server, QStringLiteral("http://a"));
        QCOMPARE(seen.calls, 0);
    }

    // A trailing slash does not make another server. The stored spelling stays, and no second
    // entry appears.
    void sameServerKeepsProfile_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("equal") << "http://a:8080";
        QTest::newRow("trailing slash") << "http://a:8080/";
    }
    void sameServerKeepsProfile()
    {
        QFETCH(QString, answer);
        const Profile p = prof(QStringLiteral("http://a:8080"), QStringLiteral("ABC123"));
        QCoro::waitFor(_store->saveProfile(p));
        auto o = start(p, directory(answer), *_store);
        QTRY_VERIFY(o->done);
        QCOMPARE(o->d.screen, Decision::Home);
        QCOMPARE(o->d.profile->server, QStringLiteral("http://a:8080"));
        QCOMPARE(_store->profiles().size(), 1);
        QCOMPARE(_store->active()->server, QStringLiteral("http://a:8080"));
    }

    // A change of host, scheme or port alone is enough to count as a move.
    void movedServerReplacesProfile_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::newRow("other host") << "http://b:8080";
        QTest::newRow("other scheme") << "https://a:8080";
        QTest::newRow("other port") << "http://a:9090";
    }
    void movedServerReplacesProfile()
    {
        QFETCH(QString, answer);
        const Profile other = prof(QStringLiteral("http://z"), {});
        const Profile p = prof(QStringLiteral("http://a:8080"), QStringLiteral("ABC123"));
        QCoro::waitFor(_store->saveProfile(p));
        QCoro::waitFor(_store->saveProfile(other)); // p is second and not active
        QCoro::waitFor(_store->saveProfile(p));     // p first and active again
        auto o = start(p, directory(answer), *_store);
        QTRY_VERIFY(o->done);
        QCOMPARE(o->d.screen, Decision::Home);
        // The server is the part that changes; code and password are carried over from the old
        // profile.
        QCOMPARE(o->d.profile->server, answer);
        QCOMPARE(o->d.profile->op, QStringLiteral("ABC123"));
        QCOMPARE(o->d.profile->pass, QStringLiteral("p"));
        const auto list = _store->profiles();
        // The moved profile takes the place of the old one: still two entries, the same position
        // and active under its new key. Adding it as a new entry would give three.
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].server, answer);
        QCOMPARE(list[1].server, QStringLiteral("http://z"));
        QCOMPARE(_store->active()->key(), answer + QStringLiteral("|u"));
    }

    // An empty answer means the directory knew nothing or failed. That must not cost the user a
    // working profile, so home opens with the old server.
    void failingDirectoryKeepsProfile()
    {
        const Profile p = prof(QStringLiteral("http://a"), QStringLiteral("ABC123"));
        QCoro::waitFor(_store->saveProfile(p));
        auto o = start(p, directory(std::nullopt), *_store);
        QTRY_VERIFY(o->done);
        QCOMPARE(o->d.screen, Decision::Home);
        QCOMPARE(o->d.profile->server, QStringLiteral("http://a"));
        QCOMPARE(_store->active()->server, QStringLiteral("http://a"));
    }

    void silentDirectoryGivesUpAfterEightSeconds()
    {
        const Profile p = prof(QStringLiteral("http://a"), QStringLiteral("ABC123"));
        QCoro::waitFor(_store->saveProfile(p));
        Lookups seen;
        // The answer would take an hour, so the limit inside decide() has to end the wait.
        auto o = start(p, directory(QStringLiteral("http://late"), 3'600'000, &seen), *_store);
        Clock::get().advance(7999);
        // Lets queued work run before the check; otherwise a decision made too early could go
        // unnoticed. 7999 ms and one more pin the limit to exactly 8000.
        QCoreApplication::processEvents();
        QVERIFY(!o->done);
        QCOMPARE(seen.stopped, 0);
        Clock::get().advance(1);
        QTRY_VERIFY(o->done);
        QCOMPARE(o->d.screen, Decision::Home);
        QCOMPARE(o->d.profile->server, QStringLiteral("http://a"));
        // The look-up was stopped, not left running: no late answer can come.
        QCOMPARE(seen.stopped, 1);
        // The look-up's sleep and the time limit must both be gone from the clock.
        QCOMPARE(Clock::get().pendingTimers(), 0);
        QCOMPARE(_store->active()->server, QStringLiteral("http://a"));
    }

    // The decision and the minimum wait run side by side, so the longer one counts and they are
    // not added up: 0 gives 1500, and 5000 gives 5000 and not 6500. An hour is cut to 8000 by the
    // look-up limit.
    void splashWaitsAtLeast1500ms_data()
    {
        QTest::addColumn<qint64>("decisionMs");
        QTest::addColumn<qint64>("expectedMs");
        QTest::newRow("quick decision") << qint64(0) << qint64(1500);
        QTest::newRow("slow decision") << qint64(5000) << qint64(5000);
        QTest::newRow("silent directory") << qint64(3'600'000) << qint64(8000);
    }
    void splashWaitsAtLeast1500ms()
    {
        QFETCH(qint64, decisionMs);
        QFETCH(qint64, expectedMs);
        const Profile p = prof(QStringLiteral("http://a"), QStringLiteral("ABC123"));
        QCoro::waitFor(_store->saveProfile(p));
        // Must be in place before splash.start(), which begins the decision.
        _env->services().get<StartupResolver>().resolve = directory(QStringLiteral("http://a"), decisionMs);
        Navigator &nav = _env->navigator();
        QSignalSpy replaced(&nav, &Navigator::replaced);
        SplashState splash(_env->services());
        splash.start();
        Clock::get().advance(expectedMs - 1);
        QCoreApplication::processEvents();
        QCOMPARE(replaced.count(), 0);
        Clock::get().advance(1);
        QTRY_COMPARE(replaced.count(), 1);
        QCOMPARE(nav.idOf(nav.top()), qz::homeScreen);
        // Depth 1 shows that home replaced the splash and was not put on top of it, so going back
        // cannot return there.
        QCOMPARE(nav.depth(), 1);
        const Profile shown = nav.propsOf(nav.top()).value(QStringLiteral("profile")).value<Profile>();
        QCOMPARE(shown.server, QStringLiteral("http://a"));
        QCOMPARE(shown.pass, p.pass);
    }

    // No resolver is set here, since without a profile nothing is looked up.
    void splashWithoutProfileOpensSignIn()
    {
        Navigator &nav = _env->navigator();
        SplashState splash(_env->services());
        splash.start();
        Clock::get().advance(1500);
        QTRY_COMPARE(nav.idOf(nav.top()), signin::loginScreen);
    }

    void splashWaitCountsFromTheFirstFrameShown()
    {
        // No profile: the decision is there at once, the wait decides. The
        // window draws without a GPU here.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QQuickWindow window;
        QQuickItem item;
        // The item reaches its window through this parent; without it there would be no window
        // whose frames could be watched.
        item.setParentItem(window.contentItem());
        Navigator &nav = _env->navigator();
        QSignalSpy decided(&nav, &Navigator::replaced);
        SplashState splash(_env->services());
        QSignalSpy shown(&splash, &SplashState::shown);
        splash.startWhenShown(&item);
        // Built, but the window is not shown yet: nothing counts.
        Clock::get().advance(5000);
        // The signal is sent by hand, so the test does not depend on real drawing. The 5000 ms
        // already passed are far beyond the minimum, yet a frame of a hidden window must start
        // nothing.
        emit window.frameSwapped();
        QCoreApplication::processEvents();
        QCOMPARE(shown.count(), 0);
        QCOMPARE(decided.count(), 0);

        window.show();
        emit window.frameSwapped();
        QTRY_COMPARE(shown.count(), 1);
        // The full minimum still lies ahead, which proves that the 5000 ms before the first
        // visible frame were not counted.
        Clock::get().advance(SplashState::minimumMs - 1);
        QCoreApplication::processEvents();
        QCOMPARE(decided.count(), 0);
        Clock::get().advance(1);
        QTRY_COMPARE(decided.count(), 1);
        QCOMPARE(nav.idOf(nav.top()), signin::loginScreen);
        // Later frames start nothing again.
        emit window.frameSwapped();
        QCoreApplication::processEvents();
        QCOMPARE(shown.count(), 1);
    }

    // A failure is handled when an image reports it about an http or https address, or reports "no
    // picture". The same words inside a script error, or an image from qrc: or file:, remain real
    // errors, so matching on a fragment of the text would be too loose.
    void handledFailuresAreNoErrors_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<bool>("handled");
        QTest::newRow("logo by address") << "QML QQuickImage*: Error transferring http://h:8080/logo.png - server "
                                            "replied: Not Found" << true;
        QTest::newRow("logo over https") << "QML Image: Error transferring https://h/x.png - server replied: Forbidden"
                                         << true;
        QTest::newRow("picture that does not decode") << "QML Image: Error decoding: http://h/x.png: Unsupported "
                                                         "image format" << true;
        QTest::newRow("poster the provider could not give") << "QML QQuickImage: no picture" << true;
        QTest::newRow("no picture inside another error") << "TypeError: no picture" << false;
        QTest::newRow("an asset of the app") << "QML Image: Cannot open: qrc:/qt/qml/Qz/Ui/icon.png" << false;
        QTest::newRow("a local file") << "QML Image: Error decoding: file:///tmp/x.png: Unsupported image format"
                                      << false;
        QTest::newRow("script error") << "ReferenceError: noSuchThing is not defined" << false;
        QTest::newRow("address in another error") << "TypeError: Cannot read property 'x' of Error transferring "
                                                     "http://h/" << false;
    }
    void handledFailuresAreNoErrors()
    {
        QFETCH(QString, description);
        QFETCH(bool, handled);
        QQmlError e;
        e.setDescription(description);
        QCOMPARE(qz::isHandledFailure(e), handled);
    }

    void splashClosedEarlyAnnouncesNothing()
    {
        const Profile p = prof(QStringLiteral("http://a"), QStringLiteral("ABC123"));
        QCoro::waitFor(_store->saveProfile(p));
        Lookups seen;
        _env->services().get<StartupResolver>().resolve = directory(QStringLiteral("http://b"), 5000, &seen);
        Navigator &nav = _env->navigator();
        QSignalSpy replaced(&nav, &Navigator::replaced);
        auto splash = std::make_unique<SplashState>(_env->services());
        // Taken before the splash is destroyed, because its tasks cannot be asked afterwards; the
        // token can still be read then.
        const qz::StopToken work = splash->tasks().token();
        splash->start();
        splash.reset();
        // The decision and its look-up ended with the splash, at once.
        QCOMPARE(work.jobs(), 0);
        // Checked without running the event loop first, so the stop has to happen inside the
        // destructor.
        QCOMPARE(seen.stopped, 1);
        Clock::get().advance(10000);
        QCoreApplication::processEvents();
        QCOMPARE(replaced.count(), 0);
        QCOMPARE(_store->active()->server, QStringLiteral("http://a"));
    }
};

// Unlike a guiless main, this one creates a GUI application, which the test with a QQuickWindow
// needs.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
