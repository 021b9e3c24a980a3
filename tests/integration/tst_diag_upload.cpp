// Log uploads over real HTTP on loopback: what reaches the collector (method,
// path, key header, every member of the body) at start, on the timer and on
// demand, and that failures of every kind are swallowed without retry while
// add() and flush() return at once. Time limits run on the virtual clock.

#include "core/clock.h"
#include "core/config.h"
#include "demopanel.h"
#include "core/diag.h"
#include "app/log_wiring.h"
#include "platform/host_services.h"
#include "core/qzhttp.h"
#include "core/store.h"
#include "testenv.h"
#include "tst_diag_upload/collector.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

namespace {

// A body that is not a JSON object gives an empty object, so the comparisons that follow fail
// instead of crashing.
QJsonObject bodyOf(const Collector::Request &r)
{
    return QJsonDocument::fromJson(r.body).object();
}

QStringList linesOf(const QJsonObject &o)
{
    QStringList out;
    for (const QJsonValue &v : o.value(QStringLiteral("lines")).toArray())
        out << v.toString();
    return out;
}

const QByteArray key = "T3stUploadKey0000042";

} // namespace

// Each test gets a new collector, new services and a reset log, all built in init(). The tests
// then open the log against an address, provoke uploads through the timer or flush(), and compare
// what arrived. Two kinds of time are in play: sockets run in real time, so arrivals are awaited
// with QTRY_COMPARE, while upload intervals and time limits pass only when a test advances the
// virtual clock.
class TestDiagUpload : public QObject
{
    Q_OBJECT

    std::unique_ptr<Collector> _collector;
    // The host context holds a pointer to this channel, so it is a member that outlives the single
    // tests.
    qztest::TestChannel _channel;
    std::unique_ptr<qztest::TestServices> _env;
    std::unique_ptr<qztest::EnvVar> _logUrl;
    std::unique_ptr<qztest::EnvVar> _logKey;
    Store *_store = nullptr;

    // Points the log at base (with the key, or none) and opens it; the start
    // upload is then under way.
    void open(const QString &base, const std::optional<QByteArray> &logKey = key)
    {
        // The order matters: the variables are set first, Config::reload() picks them up, and only
        // then does Diag::init() start the first upload with them.
        _logUrl = std::make_unique<qztest::EnvVar>("QZ_LOG_URL", base.toUtf8());
        _logKey = std::make_unique<qztest::EnvVar>("QZ_LOG_KEY", logKey);
        Config::reload();
        QCoro::waitFor(Diag::init());
    }

    // For tests about later uploads. The request reaches the collector before its answer reaches
    // the log, so waiting for the request alone is not enough: the upload must also have ended
    // before the list is cleared.
    void openAndDropStart()
    {
        open(_collector->base());
        QTRY_COMPARE(_collector->requests.size(), 1);
        QTRY_COMPARE(Diag::uploadsUnderWay(), 0);
        _collector->requests.clear();
    }

private slots:
    void init()
    {
        // The channel is shared by all tests, so answers set by an earlier one would otherwise
        // show up in the next start upload.
        _channel.answers.clear();
        QzHostContext ctx;
        ctx.channel = &_channel;
        Host::get().attach(ctx);
        qz::wireLog();
        // The virtual clock begins at the present time and then stands still until a test advances
        // it.
        _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock,
                                                      QDateTime::currentMSecsSinceEpoch());
        _store = &_env->store();
        Diag::reset();
        _collector = std::make_unique<Collector>();
        QVERIFY(_collector->start());
    }

    void cleanup()
    {
        // An upload still running would outlive the services it was started with. A test with a
        // silent collector must therefore advance the clock past the time limit itself, or this
        // wait fails.
        QTRY_COMPARE(Diag::uploadsUnderWay(), 0);
        Diag::reset();
        _env.reset();
        _logKey.reset();
        _logUrl.reset();
    }

    void startUploadReachesCollectorWithKeyAndEveryMember()
    {
        QTemporaryDir logs;
        QFile f(logs.path() + QStringLiteral("/qz-diag.log"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Stands for the log of an earlier run. The second line carries an account name and
        // password in its address, to show that the password is masked before sending.
        f.write("07:00:00 old a\n07:00:01 old b http://h/live/u/p/1.ts\n");
        f.close();
        // The channel's answers have to be set before open(), because the start upload is put
        // together there.
        _channel.answers[QStringLiteral("logDir")] = logs.path();
        _channel.answers[QStringLiteral("memInfo")] = QStringLiteral("RAM 8 GB");
        _channel.answers[QStringLiteral("exitInfo")] = QStringList{QStringLiteral("clean")};

        open(_collector->base());
        QTRY_COMPARE(_collector->requests.size(), 1);
        const Collector::Request &r = _collector->requests.at(0);
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/log"));
        QCOMPARE(r.headers.value("x-qz-key"), key);
        QCOMPARE(r.headers.value("content-type"), QByteArray("application/json"));
        QCOMPARE(r.headers.value("user-agent"), QByteArray("QZPlayer"));

        const QJsonObject o = bodyOf(r);
        // QJsonObject returns its keys sorted, so the expected list is alphabetical. Comparing the
        // whole list also catches a member that should not be sent.
        QCOMPARE(o.keys(), (QStringList{"app", "device", "info", "kind", "lines", "model"}));
        QCOMPARE(o.value("device").toString(), _store->text(QStringLiteral("devid")));
        QVERIFY(!o.value("device").toString().isEmpty());
        // Only the part before the plus sign is sent as the version: "1.2+34" would give "1.2".
        QCOMPARE(o.value("app").toString(), Config::versionText().section(QLatin1Char('+'), 0, 0));
        QCOMPARE(o.value("model").toString(), Diag::model());
        QVERIFY(!Diag::model().isEmpty());
        QCOMPARE(o.value("kind").toString(), QStringLiteral("start"));
        QCOMPARE(o.value("info").toArray().toVariantList(),
                 QVariant(QStringList{Diag::versionLine(), QStringLiteral("decoder: native"), QStringLiteral("RAM 8 GB"),
                                      QStringLiteral("exit: clean")})
                     .toList());
        // Two lines come from the old file and one is the marker this start added, in that order.
        const QStringList lines = linesOf(o);
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("07:00:00 old a"));
        QCOMPARE(lines.at(1), QStringLiteral("07:00:01 old b http://h/live/u/***/1.ts"));
        QVERIFY(lines.at(2).contains(QStringLiteral(" --- старт ")));
        // The key belongs in the header only.
        QVERIFY(!r.body.contains(key));
    }

    void timerUploadsWhatWasLoggedSince()
    {
        openAndDropStart();
        Diag::add(QStringLiteral("win play 3 News"));
        Diag::add(QStringLiteral("mpv info cplayer: Playing: http://h/live/u/secretpw/3.ts"));
        Clock::get().advance(Diag::uploadEveryMs);
        QTRY_COMPARE(_collector->requests.size(), 1);
        const QJsonObject o = bodyOf(_collector->requests.at(0));
        QCOMPARE(o.value("kind").toString(), QStringLiteral("run"));
        // The info lines accompany the start upload, not the later ones.
        QCOMPARE(o.value("info").toArray().size(), 0);
        const QStringList lines = linesOf(o);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).endsWith(QStringLiteral(" win play 3 News")));
        QVERIFY(!_collector->requests.at(0).body.contains("secretpw"));

        Diag::flush(QStringLiteral("upd")); // nothing pending: nothing sent
        // Three further intervals pass on the virtual clock; the real 100 ms then give an unwanted
        // request time to arrive.
        Clock::get().advance(3 * Diag::uploadEveryMs);
        QTest::qWait(100);
        QCOMPARE(_collector->requests.size(), 1);
    }

    void floodUploadsNewest1000()
    {
        openAndDropStart();
        // The lines are numbered 0 to 1500, which makes 1501. Keeping the newest 1000 drops the
        // first 501, numbers 0 to 500, so the upload runs from 501 to 1500.
        for (int i = 0; i < 1501; ++i)
            Diag::add(QStringLiteral("flood %1").arg(i));
        Diag::flush(QStringLiteral("upd"));
        QTRY_COMPARE(_collector->requests.size(), 1);
        const QJsonObject o = bodyOf(_collector->requests.at(0));
        QCOMPARE(o.value("kind").toString(), QStringLiteral("upd"));
        const QStringList lines = linesOf(o);
        QCOMPARE(lines.size(), 1000);
        QVERIFY(lines.first().endsWith(QStringLiteral(" flood 501")));
        QVERIFY(lines.last().endsWith(QStringLiteral(" flood 1500")));
    }

    // The demo provider's collector takes the build's key and refuses others.
    void demoCollectorTakesTheBuildsKey()
    {
        DemoPanel panel;
        QVERIFY(panel.start());
        // The spy is made before open(), so the end of the start upload cannot slip past it.
        QSignalSpy finished(&Diag::get(), &Diag::uploadFinished);
        open(panel.base(), std::nullopt);
        QTRY_COMPARE(finished.size(), 1);
        // The second argument of uploadFinished tells whether the upload succeeded.
        QCOMPARE(finished.at(0).at(1).toBool(), true);

        Diag::add(QStringLiteral("demo line"));
        // Lives to the end of the test, so the wrong key is in force for the flush below once the
        // configuration is reloaded.
        const qztest::EnvVar wrongKey("QZ_LOG_KEY", "WrongKey000000000000");
        Config::reload();
        Diag::flush();
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(finished.at(1).at(1).toBool(), false); // refused, and swallowed

        const QzHttp::Result got = QCoro::waitFor(QzHttp::get(QUrl(panel.base() + QStringLiteral("/_demo/log"))));
        QVERIFY(got.ok());
        const QJsonObject log = QJsonDocument::fromJson(got.body).object();
        // The refused upload is only counted; the list holds the accepted start upload alone.
        QCOMPARE(log.value("rejected").toInt(), 1);
        const QJsonArray uploads = log.value("uploads").toArray();
        QCOMPARE(uploads.size(), 1);
        const QJsonObject up = uploads.at(0).toObject();
        QCOMPARE(up.value("content_type").toString(), QStringLiteral("application/json"));
        QCOMPARE(up.value("user_agent").toString(), QStringLiteral("QZPlayer"));
        const QJsonObject body = up.value("body").toObject();
        QCOMPARE(body.value("kind").toString(), QStringLiteral("start"));
        QCOMPARE(body.value("device").toString(), Diag::deviceId());
        QCOMPARE(body.value("info").toArray().at(0).toString(), Diag::versionLine());
    }

    void failuresAreSwallowedAndNotRetried_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::newRow("nothing listens") << "refused";
        QTest::newRow("server error") << "500";
        QTest::newRow("no answer") << "silent";
    }

    void failuresAreSwallowedAndNotRetried()
    {
        QFETCH(QString, failure);
        // Copied first, because the "refused" case destroys the collector and still needs its
        // address.
        QString base = _collector->base();
        if (failure == QLatin1String("refused")) {
            _collector.reset(); // the port is closed again
        } else {
            _collector->status = failure == QLatin1String("500") ? 500 : 0;
        }
        open(base);
        // Made after open(), so started does not count the start upload, while finished still sees
        // it end. That is why the test closes with three finished uploads but only two started
        // ones.
        QSignalSpy finished(&Diag::get(), &Diag::uploadFinished);
        QSignalSpy started(&Diag::get(), &Diag::uploadStarted);
        if (failure == QLatin1String("silent")) {
            // The start upload waits for its 10 seconds.
            QTRY_COMPARE(_collector->requests.size(), 1);
            Clock::get().advance(Diag::uploadTimeoutMs);
        }
        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.at(0).at(1).toBool(), false);

        // add and flush return while the upload is still under way.
        Diag::add(QStringLiteral("one"));
        Diag::flush();
        // No events have run since flush(), so even a refused connection has not been reported
        // yet.
        QCOMPARE(Diag::uploadsUnderWay(), 1);
        QVERIFY(Diag::pending().isEmpty());
        // The first nine characters are the time and a space, as in "07:00:00 ".
        QCOMPARE(Diag::tail(1).value(0).mid(9), QStringLiteral("one"));

        if (failure == QLatin1String("silent")) {
            QTRY_COMPARE(_collector->requests.size(), 2);
            // One millisecond before the limit the upload must still be waiting; the last
            // millisecond then ends it. The clock stands still while the request travels, so the
            // limit can be checked this exactly.
            Clock::get().advance(Diag::uploadTimeoutMs - 1);
            QTest::qWait(100);
            QCOMPARE(Diag::uploadsUnderWay(), 1);
            Clock::get().advance(1);
        }
        QTRY_COMPARE(finished.size(), 2);
        QCOMPARE(finished.at(1).at(1).toBool(), false);
        QCOMPARE(Diag::uploadsUnderWay(), 0);

        // The lost lines are not sent again: the next timer tick sends only
        // what was logged since ("two"), and then nothing more.
        const int connectionsBefore = _collector ? _collector->connections : 0;
        Diag::add(QStringLiteral("two"));
        Clock::get().advance(Diag::uploadEveryMs);
        // A silent collector never ends the third upload by itself, so its time limit has to be
        // run out as well.
        if (failure == QLatin1String("silent")) {
            QTRY_COMPARE(_collector->requests.size(), 3);
            Clock::get().advance(Diag::uploadTimeoutMs);
        }
        QTRY_COMPARE(finished.size(), 3);
        // Five more intervals with nothing new logged: a retry of any lost line would show up here
        // as another start.
        Clock::get().advance(5 * Diag::uploadEveryMs);
        QTest::qWait(100);
        // Index 0 is the flush of "one", index 1 the timer's upload of "two". The second argument
        // holds the lines sent, and a single entry proves that "one" was not added again.
        QCOMPARE(started.size(), 2);
        QCOMPARE(started.at(1).at(1).toStringList().size(), 1);
        QVERIFY(started.at(1).at(1).toStringList().at(0).endsWith(QStringLiteral(" two")));
        // In the "refused" case there is no collector left to ask. Otherwise connections are
        // counted when accepted, so even one that sent no full request would be noticed.
        if (_collector)
            QCOMPARE(_collector->connections, connectionsBefore + 1);
    }
};

QTEST_MAIN(TestDiagUpload)
#include "tst_diag_upload.moc"
