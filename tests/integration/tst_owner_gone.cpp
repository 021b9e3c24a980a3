// Work ends with its owner: deleting the provider client while the shared
// list of 100 000 channels is being downloaded, or while it is being decoded,
// stops that work at once instead of finishing it for nobody.
#include "provider/xtream_client.h"
#include "core/clock.h"
#include "core/memory.h"
#include "demopanel.h"
#include "hostileserver.h"

#include <QElapsedTimer>
#include <QtTest>

#include <QCoroTask>

namespace {

// Generous: the stop itself takes a few milliseconds (figures in bench/liveall).
constexpr qint64 kStopBound = 1000;

struct Outcome {
    bool done = false;
    bool gotList = false;
    bool cancelled = false; // the wait ended with qz::Cancelled
};

QCoro::Task<> watchInto(QCoro::Task<QList<LiveChannel>> task, std::shared_ptr<Outcome> out)
{
    try {
        co_await task;
        out->gotList = true;
    } catch (const qz::Cancelled &) {
        out->cancelled = true;
    } catch (const std::exception &) {
    }
    out->done = true;
}

std::shared_ptr<Outcome> watch(QCoro::Task<QList<LiveChannel>> task)
{
    auto out = std::make_shared<Outcome>();
    watchInto(std::move(task), out);
    return out;
}

// Runs the event loop in small steps until pred holds or ms have passed.
bool spin(const std::function<bool()> &pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    return pred();
}

} // namespace

class TestOwnerGone : public QObject
{
    Q_OBJECT
    HostileServer _server;
    QByteArray _answer;

private slots:
    void initTestCase()
    {
        qz::keepMemoryReturnable();
        DemoPanel panel({QStringLiteral("--channels"), QStringLiteral("100000")});
        QVERIFY(panel.start(120000));
        QzHttp::Request r;
        r.url = QUrl(panel.base() + QStringLiteral("/player_api.php?username=demo&password=demo&action=get_live_streams"));
        r.timeoutMs = 120000;
        r.maxBytes = qint64(256) << 20;
        _answer = QCoro::waitFor(QzHttp::send(r)).body;
        QVERIFY(_answer.size() > (20 << 20));
        QVERIFY(_server.start());
    }

    // The download: the server sees the connection closed right after the
    // client goes, long before the whole list was sent.
    void downloadStops()
    {
        _server.setBody(_answer, 20 << 20); // 20 MB/s: well over a second
        auto *client = new XtreamClient(_server.base() + QStringLiteral("/body"), QStringLiteral("demo"), QStringLiteral("demo"));
        const auto out = watch(client->liveAll());
        const qint64 sentBefore = _server.bytesSent();
        QVERIFY(spin([&] { return _server.bytesSent() - sentBefore > (4 << 20); }, 10000));
        const qint64 gone = HostileServer::nowMs();
        delete client;
        QVERIFY(spin([&] { return _server.openStreams() == 0; }, 5000));
        const qint64 stoppedAfter = _server.lastStreamClosedAtMs() - gone;
        qInfo("download stopped %lld ms after the client went, %lld of %lld bytes sent", stoppedAfter,
              _server.lastStreamSent(), qint64(_answer.size()));
        QVERIFY(stoppedAfter <= kStopBound);
        QVERIFY(_server.lastStreamSent() < _answer.size());
        QVERIFY(spin([&] { return out->done; }, 5000));
        QVERIFY(!out->gotList);
        QVERIFY(out->cancelled);
    }

    void decodeStops_data()
    {
        QTest::addColumn<int>("checks"); // how many stop polls the decode has passed when the client goes
        QTest::newRow("as it starts") << 0;
        QTest::newRow("part-way") << 20;
    }
    // The decode: it stops where it is and hands nothing over.
    void decodeStops()
    {
        QFETCH(int, checks);
        _server.setBody(_answer, 0);
        auto *client = new XtreamClient(_server.base() + QStringLiteral("/body"), QStringLiteral("demo"), QStringLiteral("demo"));
        const int stoppedBefore = xt::stoppedDecodes();
        const int checksBefore = xt::stopChecks();
        const auto out = watch(client->liveAll());
        QVERIFY(spin([&] { return xt::decodePool()->activeThreadCount() > 0 || out->done; }, 20000));
        QVERIFY2(!out->done, "the list was decoded before the client could go");
        if (checks > 0)
            QVERIFY(spin([&] { return xt::stopChecks() - checksBefore >= checks || out->done; }, 20000));
        QVERIFY(xt::decodePool()->activeThreadCount() > 0);
        QElapsedTimer t;
        t.start();
        delete client;
        QVERIFY(spin([&] { return xt::decodePool()->activeThreadCount() == 0; }, 10000));
        const qint64 stoppedAfter = t.elapsed();
        qInfo("decode stopped %lld ms after the client went", stoppedAfter);
        QVERIFY(stoppedAfter <= kStopBound);
        QCOMPARE(xt::stoppedDecodes(), stoppedBefore + 1);
        QVERIFY(spin([&] { return out->done; }, 5000));
        QVERIFY(!out->gotList);
        QVERIFY(out->cancelled);
    }
};

QTEST_GUILESS_MAIN(TestOwnerGone)
#include "tst_owner_gone.moc"
