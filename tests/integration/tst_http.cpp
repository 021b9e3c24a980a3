/*
 * Runs the QzHttp client against a local demo server and checks the Result it hands back. A test
 * first tells the server through a /_demo/ path how to misbehave, then sends a request and looks
 * at status, flags, headers or body. The server is reset before each test, so a fault set in one
 * does not reach the next. Tests with a background column run twice, once for each value of
 * Request::background.
 */
#include "core/clock.h"
#include "core/config.h"
#include "demopanel.h"
#include "core/qzhttp.h"

#include <QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Every request of the core carries "QZPlayer" and is bounded in size and time.
class TestHttp : public QObject
{
    Q_OBJECT
    DemoPanel _panel;

    QUrl url(const QString &path) const { return QUrl(_panel.base() + path); }
    void control(const QString &path)
    {
        // QVERIFY returns only from this helper: a refused control call marks the test as failed,
        // but the caller still runs on.
        bool ok = false;
        _panel.call("POST", path, &ok);
        QVERIFY(ok);
    }
    QJsonArray requests() { return _panel.requests(50); }

private slots:
    void initTestCase() { QVERIFY(_panel.start()); }
    void init() { control(QStringLiteral("/_demo/reset")); }
    void cleanup() { Clock::get().setReal(); }

    void requestsCarryUserAgent()
    {
        const auto res = QCoro::waitFor(QzHttp::get(url(QStringLiteral("/images/logo/3.png"))));
        QVERIFY(res.ok());
        QVERIFY(res.body.startsWith("\x89PNG"));
        const auto reqs = requests();
        QVERIFY(!reqs.isEmpty());
        QCOMPARE(reqs.last().toObject().value(QStringLiteral("user_agent")).toString(), QStringLiteral("QZPlayer"));

        // Clients made by the factory carry it on their own too.
        std::unique_ptr<QNetworkAccessManager> nam(QzHttp::createHttpClient());
        // This bypasses QzHttp::get, so the user agent can only come from the manager that the
        // factory set up.
        QNetworkReply *reply = nam->get(QNetworkRequest(url(QStringLiteral("/images/logo/4.png"))));
        QTRY_VERIFY(reply->isFinished());
        reply->deleteLater();
        QCOMPARE(requests().last().toObject().value(QStringLiteral("user_agent")).toString(), QStringLiteral("QZPlayer"));
    }

    void oversizedAnswerIsCutOff_data()
    {
        // The other tests with a background column borrow these rows, so a row added here runs in
        // them too.
        QTest::addColumn<bool>("background");
        QTest::newRow("ui thread") << false;
        QTest::newRow("network thread") << true;
    }
    void oversizedAnswerIsCutOff()
    {
        QFETCH(bool, background);
        control(QStringLiteral("/_demo/fault?kind=get_live_streams&huge=8"));
        QzHttp::Request r;
        r.url = url(QStringLiteral("/player_api.php?username=demo&password=demo&action=get_live_streams"));
        // The limit is 1048576 bytes, and the huge fault makes the server exceed it. The part
        // received before the cut must not be handed on, hence the empty body below.
        r.maxBytes = 1 << 20;
        r.background = background;
        const auto res = QCoro::waitFor(QzHttp::send(r));
        QVERIFY(res.tooLarge);
        QVERIFY(!res.ok());
        QVERIFY(res.body.isEmpty());
    }

    // An answer that ends before the length it announced is cut short,
    // whether or not what came parses: it is never taken as whole.
    void answerShorterThanAnnouncedFails_data() { oversizedAnswerIsCutOff_data(); }
    void answerShorterThanAnnouncedFails()
    {
        QFETCH(bool, background);
        control(QStringLiteral("/_demo/fault?kind=login&lie_length=1"));
        // Repeated 30 times because a result that depends on when the connection closes could pass
        // a single try by luck.
        for (int i = 0; i < 30; ++i) {
            QzHttp::Request r;
            r.url = url(QStringLiteral("/player_api.php?username=demo&password=demo"));
            r.background = background;
            const auto res = QCoro::waitFor(QzHttp::send(r));
            QVERIFY2(!res.ok(), qPrintable(QStringLiteral("try %1: %2 bytes taken as the answer").arg(i).arg(res.body.size())));
            QCOMPARE(res.error, QNetworkReply::RemoteHostClosedError);
        }
    }

    void slowAnswerTimesOutOnTheClock_data() { oversizedAnswerIsCutOff_data(); }
    void slowAnswerTimesOutOnTheClock()
    {
        QFETCH(bool, background);
        control(QStringLiteral("/_demo/fault?kind=login&delay_ms=60000"));
        // The clock must be virtual before the request is sent, so that its time limit is counted
        // in virtual time.
        Clock::get().setVirtual(1'700'000'000'000);
        bool done = false;
        QzHttp::Result res;
        QzHttp::Request r;
        r.url = url(QStringLiteral("/player_api.php?username=demo&password=demo"));
        r.background = background;
        // Waiting here with waitFor would block the code that has to move the clock. The callback
        // writes to locals by reference, so they must live until it has run.
        qz::whenDone(QzHttp::send(r),
                     [&](QzHttp::Result r) {
                         res = std::move(r);
                         done = true;
                     });
        // Real time for the request to get under way; the virtual clock stands still meanwhile.
        QTest::qWait(200);
        // 19999 + 1 makes 20000 ms, the limit that applies when the request sets none.
        Clock::get().advance(19999);
        QVERIFY(!done);
        Clock::get().advance(1);
        QTRY_VERIFY(done);
        QVERIFY(res.timedOut);
        QVERIFY(!res.ok());
        control(QStringLiteral("/_demo/fault?kind=login&clear=1"));
    }

    void statusAndHeadersArrive_data() { oversizedAnswerIsCutOff_data(); }
    void statusAndHeadersArrive()
    {
        QFETCH(bool, background);
        QzHttp::Request r;
        r.url = url(QStringLiteral("/images/logo/vemo-5.png"));
        r.background = background;
        const auto res = QCoro::waitFor(QzHttp::send(r));
        QCOMPARE(res.status, 200);
        QCOMPARE(res.header("X-Vemo-Icon"), QByteArray("missing"));
        const auto missing = QCoro::waitFor(QzHttp::get(url(QStringLiteral("/images/logo/missing-5.png"))));
        QCOMPARE(missing.status, 404);
        QVERIFY(!missing.ok());
    }
};

QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
