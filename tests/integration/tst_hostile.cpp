// Servers that never stop sending, never answer or inflate their answers:
// the provider client in this process and qzctl end within the time limit
// (plus a second), stay far below 300 MB, close what they opened, and the
// host keeps answering healthy requests afterwards.
#include "provider/xtream_client.h"
#include "core/clock.h"
#include "core/diag.h"
#include "core/memory.h"
#include "demopanel.h"
#include "hostileserver.h"
#include "testenv.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <QCoroTask>

namespace {

constexpr qint64 kPeakLimit = 300ll << 20;

// A line of /proc/<pid>/status in bytes ("VmHWM", "VmRSS"); 0 when gone.
qint64 statusBytes(const QString &pid, const char *field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field)) {
            const QList<QByteArray> parts = line.simplified().split(' ');
            return parts.value(1).toLongLong() * 1024;
        }
    }
    return 0;
}

// The peak of this process's resident memory starts again from now.
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Runs the event loop until pred holds or ms have passed; whether it holds.
bool spin(const std::function<bool()> &pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < ms)
        QTest::qWait(5);
    return pred();
}

struct Outcome {
    bool done = false;
    QString kind;
    QString detail;
};

using OutcomeRef = std::shared_ptr<Outcome>;

} // namespace

class TestHostile : public QObject
{
    Q_OBJECT
    HostileServer _server;
    DemoPanel _panel;
    // Virtual time: a request that does not end by itself is given the whole
    // time limit at once.
    std::unique_ptr<qztest::TestServices> _env;

    // One API request of a client whose server is base() + route, on the
    // virtual clock. A request that does not end by itself (within 15 s of
    // real time) gets the whole time limit at once once the server has it,
    // and must then be over within a second of real time.
    Outcome runInProcess(const QString &route, qint64 *realMs)
    {
        return runInProcess(_server.base() + route, QStringLiteral("p"), realMs);
    }
    Outcome runInProcess(const QString &server, const QString &pass, qint64 *realMs)
    {
        auto client = std::make_unique<XtreamClient>(server, QStringLiteral("demo"), pass);
        const int seen = _server.requests();
        const OutcomeRef ref = std::make_shared<Outcome>();
        Outcome &out = *ref;
        QElapsedTimer real;
        real.start();
        qz::whenDone(
            client->liveStreams(), [ref](const QList<LiveChannel> &) { ref->done = true; },
            [ref](const std::exception &e) {
                ref->done = true;
                if (auto *x = dynamic_cast<const XtreamError *>(&e)) {
                    ref->kind = x->kind();
                    ref->detail = x->detail();
                }
            });
        if (server.endsWith(QLatin1String("/silent")))
            spin([&] { return out.done || _server.requests() > seen; }, 10000);
        else
            spin([&] { return out.done; }, 15000);
        if (!out.done) {
            Clock::get().advance(XtreamClient::apiTimeoutMs);
            spin([&] { return out.done; }, 1000);
        }
        *realMs = real.elapsed();
        return out;
    }

private slots:
    void initTestCase()
    {
        qz::keepMemoryReturnable(); // as the player does at start
        QVERIFY(_server.start());
        QVERIFY(_panel.start());
    }
    void init() { _env = std::make_unique<qztest::TestServices>(qztest::TestServices::VirtualClock); }
    void cleanup() { _env.reset(); }

    void clientEndsAndFreesEverything_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("detail");
        QTest::newRow("endless fast body") << "/endless" << "format" << "answer too large";
        QTest::newRow("endless body after 500") << "/endless500" << "net" << "HTTP 500";
        QTest::newRow("never answers") << "/silent" << "net" << "time-out";
        QTest::newRow("gzip bomb") << "/gzipbomb" << "net" << "Decompression failed: ";
        QTest::newRow("redirect loop") << "/loop" << "net" << "too many redirects";
        QTest::newRow("redirect to a file") << "/tofile" << "net" << "redirect to an unsupported address";
    }
    // Three times each: more than the six connections a host gets, so a
    // connection kept by an aborted transfer would starve the healthy
    // requests below.
    void clientEndsAndFreesEverything()
    {
        QFETCH(QString, route);
        QFETCH(QString, kind);
        QFETCH(QString, detail);
        resetPeak();
        const qint64 resident = statusBytes(QStringLiteral("self"), "VmRSS:");
        for (int i = 0; i < 3; ++i) {
            qint64 ms = 0;
            const Outcome o = runInProcess(route, &ms);
            QVERIFY2(o.done, qPrintable(route));
            QCOMPARE(o.kind, kind);
            QCOMPARE(o.detail, detail);
            QVERIFY(ms <= XtreamClient::apiTimeoutMs + 1000);
            qInfo("%s: over after %lld ms of real time", qPrintable(route), ms);
        }
        // Every connection the client opened for it is closed again.
        QTRY_COMPARE_WITH_TIMEOUT(_server.openStreams(), 0, 2000);
        const qint64 peak = statusBytes(QStringLiteral("self"), "VmHWM:");
        qInfo("%s: peak resident memory %lld MiB", qPrintable(route), peak >> 20);
        QVERIFY2(peak < kPeakLimit, qPrintable(QString::number(peak >> 20)));
        // What the failed transfers held is given back.
        spin([&] { return statusBytes(QStringLiteral("self"), "VmRSS:") < resident + (32 << 20); }, 3000);
        const qint64 after = statusBytes(QStringLiteral("self"), "VmRSS:");
        qInfo("%s: resident %lld MiB before, %lld MiB after", qPrintable(route), resident >> 20, after >> 20);
        QVERIFY(after < resident + (32 << 20));
        healthyAfterwards();
    }

    void passwordMaskedWhereItStands_data()
    {
        QTest::addColumn<QString>("pass");
        for (const char *p : {"e", "p", "a", "demo"})
            QTest::newRow(p) << QString::fromLatin1(p);
    }
    // Error details and log lines of failures with one-letter and common
    // passwords: "***" stands only where the password stood, and the text is
    // otherwise the same as with any other password.
    void passwordMaskedWhereItStands()
    {
        QFETCH(QString, pass);
        const QStringList servers{_server.base() + QStringLiteral("/silent"), _server.base() + QStringLiteral("/endless500"),
                                  _server.base() + QStringLiteral("/cut"), _server.base() + QStringLiteral("/tofile"),
                                  QStringLiteral("http://127.0.0.1:1")};
        for (const QString &server : servers) {
            qint64 ms = 0;
            const Outcome o = runInProcess(server, pass, &ms);
            QVERIFY2(o.done, qPrintable(server));
            QVERIFY(!o.kind.isEmpty());
            // The same failure with a password that occurs nowhere else.
            const Outcome other = runInProcess(server, QStringLiteral("Zq9Zq9Zq9"), &ms);
            QString expected = other.detail;
            expected.replace(QStringLiteral("Zq9Zq9Zq9"), QStringLiteral("***"));
            QCOMPARE(o.detail, expected);
            QVERIFY2(!o.detail.contains(QStringLiteral("password=") + pass), qPrintable(o.detail));
            QString rest = o.detail;
            rest.remove(QStringLiteral("password=***"));
            QVERIFY2(!rest.contains(QLatin1String("***")), qPrintable(o.detail));

            Diag::add(QStringLiteral("login fail ") + XtreamError(o.kind, o.detail).text());
            QString line = Diag::tail(1).value(0);
            QVERIFY(line.endsWith(XtreamError(o.kind, o.detail).text()));
            line.remove(QStringLiteral("password=***"));
            QVERIFY2(!line.contains(QLatin1String("***")), qPrintable(line));
        }
    }

    // qzctl against the same routes, all at once: each ends within the
    // limit and a second, far below 300 MB.
    void qzctlEnds()
    {
        const QStringList routes{QStringLiteral("/endless"), QStringLiteral("/endless500"), QStringLiteral("/silent"),
                                 QStringLiteral("/gzipbomb")};
        std::vector<std::unique_ptr<QProcess>> procs;
        QElapsedTimer t;
        t.start();
        for (const QString &r : routes) {
            auto p = std::make_unique<QProcess>();
            p->start(QStringLiteral(QZ_BIN_DIR_STR "/qzctl"),
                     {QStringLiteral("--server"), _server.base() + r, QStringLiteral("--user"), QStringLiteral("u"),
                      QStringLiteral("--pass"), QStringLiteral("p"), QStringLiteral("live")});
            QVERIFY(p->waitForStarted());
            procs.push_back(std::move(p));
        }
        std::vector<qint64> peak(procs.size(), 0), endedAt(procs.size(), -1);
        const qint64 limit = XtreamClient::apiTimeoutMs * 2 + 1000; // live asks categories, then streams
        while (t.elapsed() < limit + 5000) {
            bool running = false;
            for (size_t i = 0; i < procs.size(); ++i) {
                QProcess &p = *procs[i];
                if (p.state() != QProcess::NotRunning) {
                    running = true;
                    peak[i] = std::max(peak[i], statusBytes(QString::number(p.processId()), "VmHWM:"));
                } else if (endedAt[i] < 0) {
                    endedAt[i] = t.elapsed();
                }
            }
            if (!running)
                break;
            QTest::qWait(50);
        }
        for (size_t i = 0; i < procs.size(); ++i) {
            QProcess &p = *procs[i];
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished();
            }
            const QByteArray out = p.readAllStandardOutput();
            qInfo("qzctl %s: %lld ms, peak %lld MiB: %s", qPrintable(routes[i]), endedAt[i], peak[i] >> 20, out.trimmed().constData());
            QVERIFY2(endedAt[i] >= 0 && endedAt[i] <= limit, qPrintable(routes[i]));
            QCOMPARE(p.exitCode(), 3);
            QVERIFY2(out.contains("\"error\""), out.constData());
            QVERIFY2(peak[i] < kPeakLimit, qPrintable(routes[i]));
        }
    }

    void qzctlAgainstTheDemoPanel_data()
    {
        QTest::addColumn<QString>("fault");   // kind=K&switches
        QTest::addColumn<QStringList>("args"); // the command and its arguments
        QTest::addColumn<qint64>("limitMs");   // when it must be over, real time
        QTest::addColumn<QString>("kind");     // the error's kind, "" for success
        QTest::addColumn<QString>("detail");   // how the detail begins

        const QStringList login{QStringLiteral("login")};
        const QStringList live{QStringLiteral("live")};
        // A failure that comes by itself is over within a few seconds.
        const qint64 quick = 10000;
        const qint64 api = XtreamClient::apiTimeoutMs + 1000;
        QTest::newRow("drip") << "kind=get_live_categories&drip=1" << live << api << "net" << "time-out";
        QTest::newRow("1 GB announced") << "kind=login&lie_length=1" << login << quick << "net" << "";
        QTest::newRow("200 MB of JSON") << "kind=get_live_streams&huge=200" << live << quick << "format"
                                        << "answer too large";
        QTest::newRow("100 000 deep") << "kind=get_live_categories&deep=100000" << live << quick << "format" << "";
        QTest::newRow("invalid UTF-8") << "kind=get_live_streams&bad_utf8=1" << live << quick << "format" << "";
        QTest::newRow("redirect loop") << "kind=login&redirect=loop" << login << quick << "net" << "too many redirects";
        QTest::newRow("redirect to another host, once") << "kind=login&redirect=host&count=1" << login << quick << ""
                                                        << "";
        QTest::newRow("redirects on another host") << "kind=login&redirect=host" << login << quick << "net"
                                                   << "too many redirects";
        QTest::newRow("HTML") << "kind=get_live_categories&html=1" << live << quick << "format" << "";
        QTest::newRow("reset mid-body") << "kind=get_live_streams&reset=1" << live << quick << "net" << "";
        QTest::newRow("directory hangs") << "kind=dir&hang=1" << QStringList{QStringLiteral("resolve"), QStringLiteral("DEMO01")}
                                         << XtreamClient::directoryTimeoutMs + 1000 << "net" << "time-out";
        QTest::newRow("one line") << "kind=all&one_line=1" << live << quick << "" << "";
    }
    // qzctl (real time) against the demo provider with each fault: over within
    // its limit, the error's kind and detail on stdout and exit code 3 (0 and
    // records for what is no failure), far below 300 MB.
    void qzctlAgainstTheDemoPanel()
    {
        QFETCH(QString, fault);
        QFETCH(QStringList, args);
        QFETCH(qint64, limitMs);
        QFETCH(QString, kind);
        QFETCH(QString, detail);
        bool ok = false;
        _panel.call("POST", QStringLiteral("/_demo/reset"), &ok);
        QVERIFY(ok);
        _panel.call("POST", QStringLiteral("/_demo/fault?") + fault, &ok);
        QVERIFY(ok);

        QProcess p;
        p.start(QStringLiteral(QZ_BIN_DIR_STR "/qzctl"),
                QStringList{QStringLiteral("--server"), _panel.base(), QStringLiteral("--directory"), _panel.base(),
                            QStringLiteral("--user"), QStringLiteral("demo"), QStringLiteral("--pass"),
                            QStringLiteral("demo")}
                    + args);
        QVERIFY(p.waitForStarted());
        QElapsedTimer t;
        t.start();
        qint64 peak = 0;
        const QString pid = QString::number(p.processId());
        while (p.state() != QProcess::NotRunning && t.elapsed() < limitMs + 5000) {
            peak = std::max(peak, statusBytes(pid, "VmHWM:"));
            p.waitForFinished(20);
        }
        const qint64 ms = t.elapsed();
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
        }
        _panel.call("POST", QStringLiteral("/_demo/reset"));
        const QByteArray out = p.readAllStandardOutput();
        const QList<QByteArray> lines = out.trimmed().split('\n');
        qInfo("qzctl %s: %lld ms, peak %lld MiB: %s", QTest::currentDataTag(), ms, peak >> 20,
              lines.constLast().left(160).constData());
        QVERIFY2(ms <= limitMs, qPrintable(QString::number(ms)));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QVERIFY2(peak < kPeakLimit, qPrintable(QString::number(peak >> 20)));
        if (kind.isEmpty()) {
            QCOMPARE(p.exitCode(), 0);
            QVERIFY(!out.contains("\"error\""));
            QVERIFY(!out.trimmed().isEmpty());
            return;
        }
        QCOMPARE(p.exitCode(), 3);
        const QJsonObject e = QJsonDocument::fromJson(lines.constLast()).object();
        QCOMPARE(e.value(QStringLiteral("error")).toString(), kind);
        QVERIFY2(e.value(QStringLiteral("detail")).toString().startsWith(detail), out.constData());
        QVERIFY2(!out.contains("password=demo"), out.constData());
    }

private:
    // 20 sign-ins in a row on the same host all succeed at once (on virtual
    // time, a request starved of a connection would wait for ever).
    void healthyAfterwards()
    {
        XtreamClient client(_server.base() + QStringLiteral("/ok"), QStringLiteral("u"), QStringLiteral("p"), nullptr,
                            [](QString, QString) -> QCoro::Task<> { co_return; });
        auto login = [&client]() -> QCoro::Task<Account> { co_return co_await client.login(); };
        for (int i = 0; i < 20; ++i) {
            bool ok = false, done = false;
            qz::whenDone(
                login(),
                [&](const Account &) {
                    ok = true;
                    done = true;
                },
                [&](const std::exception &) { done = true; });
            QTRY_VERIFY_WITH_TIMEOUT(done, 5000);
            QVERIFY2(ok, qPrintable(QString::number(i)));
        }
    }
};

QTEST_GUILESS_MAIN(TestHostile)
#include "tst_hostile.moc"
