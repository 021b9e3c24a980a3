// The live player against the demo provider's real streams: quick zapping on
// an account of one connection, whether the panel cuts the oldest stream or
// refuses the newcomer, and channels that are dead in their own ways.

#include "demopanel.h"
#include "testenv.h"
#include "tvtest.h"
#include "wait.h"

#include "core/clock.h"
#include "core/diag.h"
#include "features/player/tv_state.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

// start() builds a rig and an opened player for one account on a chosen clock, and the panel is
// asked afterwards which streams it still serves. The zapping test runs on the real clock, since
// its keys come 150 ms apart. The tests of dead channels use the virtual one, so a retry happens
// only when the test moves the time, while libmpv itself works in real time. The panel is shared
// and is reset before each test.
class TestTvStreams : public QObject
{
    Q_OBJECT

    DemoPanel _panel;
    qztest::DemoCatalogue _demo;

    // The order matters: members are destroyed from the last to the first, so the player goes
    // before the rig it was opened from.
    struct Player {
        std::unique_ptr<qztest::TvRig> rig;
        std::unique_ptr<TvState> tv;
    };
    Player start(qztest::TestServices::ClockKind clock, const QString &user, QList<LiveChannel> list, int index)
    {
        Player p;
        p.rig = std::make_unique<qztest::TvRig>(_panel, _demo, user, clock);
        p.tv = p.rig->open(p.rig->request(std::move(list), index));
        return p;
    }
    // The panel answers with an object holding one array per account, with entries such as live/
    // and the stream id. An account without an entry gives an empty list.
    QStringList streamsOf(const QString &user) const
    {
        const QJsonObject o = QJsonDocument::fromJson(_panel.call("GET", QStringLiteral("/_demo/streams"))).object();
        QStringList out;
        for (const QJsonValue &v : o.value(user).toArray())
            out << v.toString();
        return out;
    }
    static int failLines() { return qztest::logCount(QStringLiteral("win fail ")); }
    LiveChannel byId(qint64 id) const { return _demo.live.at(qztest::positionOf(_demo.live, id)); }

private slots:
    void initTestCase()
    {
        QVERIFY(_panel.start());
        _demo = qztest::loadCatalogue(_panel, QStringLiteral("demo"));
    }

    void init()
    {
        Diag::reset();
        _panel.call("POST", QStringLiteral("/_demo/reset"));
    }

    void quickZapsOnOneConnection_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("the oldest stream is cut") << "kick";
        QTest::newRow("the newcomer is refused") << "refuse";
    }
    void quickZapsOnOneConnection()
    {
        QFETCH(QString, mode);
        // Set after the reset in init() and before the player opens its first stream.
        _panel.call("POST", QStringLiteral("/_demo/mode?conn_limit=") + mode);
        // Television channels that play, in a row.
        QList<LiveChannel> list;
        for (const LiveChannel &c : _demo.live) {
            if (!c.separator && !c.radio && c.categoryId != QLatin1String("12") && c.categoryId != QLatin1String("9")
                && c.categoryId != QLatin1String("10"))
                list << c;
            // Twelve entries leave room for ten presses from index 0: they end at 10 without
            // wrapping.
            if (list.size() == 12)
                break;
        }
        Player p = start(qztest::TestServices::RealClock, QStringLiteral("demo"), list, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!p.tv->loading(), 20000);
        // Ten presses of Down in quick succession (a key every 150 ms).
        for (int k = 0; k < 10; ++k) {
            // The first press is a fresh one and the others are repeats, as from a key held down.
            QVERIFY(p.tv->key(Qt::Key_Down, 0, k > 0));
            QTest::qWait(150);
        }
        QCOMPARE(p.tv->index(), 10);
        QTRY_VERIFY_WITH_TIMEOUT(!p.tv->loading(), 20000);
        QVERIFY(!p.tv->failed());
        QCOMPARE(p.tv->failCount(), 0);
        // The count goes back to 0 once a channel plays, so it could hide an earlier failure. The
        // log would still show it.
        QCOMPARE(failLines(), 0);
        // Polled, since the panel may notice the closed connections a little later. In the end
        // only the stream of the last channel may be left.
        QTRY_COMPARE(streamsOf(QStringLiteral("demo")), QStringList{QStringLiteral("live/%1").arg(list.at(10).streamId)});
    }

    void deadChannelFailsAndZappingAwayWorks()
    {
        // The dead channel stands in the middle and is opened first, so one Down leads to a
        // channel that works.
        const QList<LiveChannel> list = {byId(_demo.id("kids")), byId(_demo.id("dead_empty")), byId(_demo.id("news"))};
        Player p = start(qztest::TestServices::VirtualClock, QStringLiteral("multi"), list, 1);
        TvState &tv = *p.tv;
        for (int n = 1; n <= 3; ++n) {
            QTRY_COMPARE_WITH_TIMEOUT(tv.failCount(), n, 15000);
            QCOMPARE(tv.failed(), n >= 3);
            QVERIFY(tv.retryPending());
            // Not advanced after the third failure, so the error is checked with a retry still
            // waiting.
            if (n < 3)
                Clock::get().advance(TvState::retryMs);
        }
        QVERIFY(tv.failed());
        // The error takes the place of the spinner, although another attempt is pending.
        QVERIFY(!tv.spinnerOn());
        tv.key(Qt::Key_Down, 0, false);
        QCOMPARE(tv.channelId(), _demo.id("news"));
        QVERIFY(!tv.failed());
        QVERIFY(!tv.retryPending());
        QTRY_VERIFY_WITH_TIMEOUT(!tv.loading(), 20000);
        QCOMPARE(tv.failCount(), 0);
    }

    void offAirClipEndsAndIsRetried()
    {
        const QList<LiveChannel> list = {byId(_demo.id("dead_off_air")), byId(_demo.id("kids"))};
        Player p = start(qztest::TestServices::VirtualClock, QStringLiteral("multi"), list, 0);
        TvState &tv = *p.tv;
        // The clip plays to its end: a live stream that ends is retried.
        QTRY_VERIFY_WITH_TIMEOUT(tv.failCount() >= 1, 15000);
        // The end of the stream is logged with the reason "completed" and counts as a failure like
        // any other.
        QCOMPARE(qztest::logCount(QStringLiteral("win fail 1: completed")), 1);
        QVERIFY(tv.retryPending());
        const int before = tv.failCount();
        Clock::get().advance(TvState::retryMs);
        // Opened again, it ends again.
        QTRY_VERIFY_WITH_TIMEOUT(tv.failCount() > before || tv.failCount() == 0, 15000);
        tv.key(Qt::Key_Down, 0, false);
        QTRY_VERIFY_WITH_TIMEOUT(!tv.loading(), 20000);
        QCOMPARE(tv.channelId(), _demo.id("kids"));
        QCOMPARE(tv.failCount(), 0);
    }
};

QTEST_MAIN(TestTvStreams)
#include "tst_tv_streams.moc"
