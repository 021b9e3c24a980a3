#include "core/clock.h"
#include "app/main.h"
#include "app/startup.h"
#include "ui/shell.h"
#include "core/store.h"
#include "testenv.h"

#include <QCoroTask>
#include <QSignalSpy>
#include <QQmlError>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTest>

namespace {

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

// A directory that answers after `delayMs` of (virtual) time with `answer`.
Resolver directory(std::optional<QString> answer, qint64 delayMs = 0, int *calls = nullptr)
{
    return [answer, delayMs, calls](QString code) -> QCoro::Task<std::optional<QString>> {
        if (calls)
            ++*calls;
        Q_UNUSED(code);
        if (delayMs > 0)
            co_await Clock::get().sleep(delayMs);
        co_return answer;
    };
}

struct Outcome {
    bool done = false;
    Decision d;
};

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
    QTemporaryDir _dir;
    Store *_store = nullptr;

private slots:
    void init()
    {
        Clock::get().setVirtual(1'700'000'000'000);
        QFile::remove(_dir.path() + QStringLiteral("/prefs.json"));
        _store = qztest::freshStore(_dir.path());
    }
    void cleanup()
    {
        QCoro::waitFor(_store->flush());
        delete _store;
        _store = nullptr;
        Clock::get().setReal();
    }

    void noProfileGoesToSignIn()
    {
        int calls = 0;
        auto o = start(std::nullopt, directory(QStringLiteral("http://x"), 0, &calls), *_store);
        QTRY_VERIFY(o->done);
        QCOMPARE(o->d.screen, Decision::Login);
        QCOMPARE(calls, 0);
    }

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
        int calls = 0;
        const Profile p = prof(QStringLiteral("http://a"), {});
        auto o = start(p, directory(QStringLiteral("http://b"), 0, &calls), *_store);
        QTRY_VERIFY(o->done);
        QCOMPARE(o->d.screen, Decision::Home);
        QCOMPARE(o->d.profile->server, QStringLiteral("http://a"));
        QCOMPARE(calls, 0);
    }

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
        QCOMPARE(o->d.profile->server, answer);
        QCOMPARE(o->d.profile->op, QStringLiteral("ABC123"));
        QCOMPARE(o->d.profile->pass, QStringLiteral("p"));
        const auto list = _store->profiles();
        QCOMPARE(list.size(), 2);
        QCOMPARE(list[0].server, answer);
        QCOMPARE(list[1].server, QStringLiteral("http://z"));
        QCOMPARE(_store->active()->key(), answer + QStringLiteral("|u"));
    }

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
        auto o = start(p, directory(QStringLiteral("http://late"), 3'600'000), *_store);
        Clock::get().advance(7999);
        QCoreApplication::processEvents();
        QVERIFY(!o->done);
        Clock::get().advance(1);
        QTRY_VERIFY(o->done);
        QCOMPARE(o->d.screen, Decision::Home);
        QCOMPARE(o->d.profile->server, QStringLiteral("http://a"));
        // The late answer changes nothing.
        Clock::get().advance(3'600'000);
        QCoreApplication::processEvents();
        QCOMPARE(_store->active()->server, QStringLiteral("http://a"));
    }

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
        setStartupResolver(directory(QStringLiteral("http://a"), decisionMs));
        SplashState splash;
        QSignalSpy decided(&splash, &SplashState::decided);
        splash.start();
        Clock::get().advance(expectedMs - 1);
        QCoreApplication::processEvents();
        QCOMPARE(decided.count(), 0);
        Clock::get().advance(1);
        QTRY_COMPARE(decided.count(), 1);
        QCOMPARE(decided[0][0].toString(), QStringLiteral("home"));
        QCOMPARE(decided[0][1].toMap().value("server").toString(), QStringLiteral("http://a"));
        setStartupResolver({});
    }

    void splashWaitCountsFromTheFirstFrameShown()
    {
        // No profile: the decision is there at once, the wait decides. The
        // window draws without a GPU here.
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        QQuickWindow window;
        QQuickItem item;
        item.setParentItem(window.contentItem());
        SplashState splash;
        QSignalSpy shown(&splash, &SplashState::shown);
        QSignalSpy decided(&splash, &SplashState::decided);
        splash.startWhenShown(&item);
        // Built, but the window is not shown yet: nothing counts.
        Clock::get().advance(5000);
        emit window.frameSwapped();
        QCoreApplication::processEvents();
        QCOMPARE(shown.count(), 0);
        QCOMPARE(decided.count(), 0);

        window.show();
        emit window.frameSwapped();
        QTRY_COMPARE(shown.count(), 1);
        Clock::get().advance(SplashState::minimumMs - 1);
        QCoreApplication::processEvents();
        QCOMPARE(decided.count(), 0);
        Clock::get().advance(1);
        QTRY_COMPARE(decided.count(), 1);
        QCOMPARE(decided[0][0].toString(), QStringLiteral("login"));
        // Later frames start nothing again.
        emit window.frameSwapped();
        QCoreApplication::processEvents();
        QCOMPARE(shown.count(), 1);
    }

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
        auto *splash = new SplashState;
        bool announced = false;
        connect(splash, &SplashState::decided, this, [&] { announced = true; });
        splash->start();
        delete splash;
        Clock::get().advance(2000);
        QCoreApplication::processEvents();
        QVERIFY(!announced);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
