// The diagnostic log on the virtual clock: line form, buffer and queue limits,
// masking of secrets, the log file, the start-up order, memory lines and the
// diagnostics screen's controller. Uploads go nowhere here (the collector's
// address is not an HTTP address); what they would carry is observed through
// Diag::uploadStarted.

#include "core/clock.h"
#include "core/config.h"
#include "core/diag.h"
#include "core/diag_writer.h"
#include "app/log_wiring.h"
#include "features/diagnostics/diag_screen.h"
#include "platform/host_services.h"
#include "core/store.h"
#include "testenv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QGuiApplication>

#include <csignal>
#ifdef Q_OS_UNIX
#include <sys/resource.h>
#endif

namespace {

QStringList numbered(const QString &prefix, int from, int to)
{
    QStringList out;
    for (int i = from; i < to; ++i)
        out << prefix + QString::number(i);
    return out;
}

QStringList texts(const QStringList &lines)
{
    QStringList out;
    for (const QString &l : lines)
        out << l.mid(9); // after "HH:MM:SS "
    return out;
}

// The file as the writer thread has left it once every line added so far is in.
QStringList fileLines(const QString &path)
{
    Diag::sync();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QStringList l = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    if (!l.isEmpty() && l.last().isEmpty())
        l.removeLast();
    return l;
}

const QRegularExpression startLine(
    QStringLiteral("^\\d\\d:\\d\\d:\\d\\d --- старт \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}(\\d{3})?$"));

} // namespace

class TestDiag : public QObject
{
    Q_OBJECT

    qztest::EnvVar _logUrl{"QZ_LOG_URL", "off:"};
    qztest::EnvVar _logKey{"QZ_LOG_KEY", "K3yOfTheCollector20x"};
    std::unique_ptr<qztest::TestServices> _env;
    QString _logDir;
    qztest::TestChannel _channel;
    Store *_store = nullptr;

private slots:
    void init()
    {
        _env = std::make_unique<qztest::TestServices>(
            qztest::TestServices::VirtualClock, QDateTime(QDate(2026, 3, 14), QTime(9, 5, 7, 250)).toMSecsSinceEpoch());
        _store = &_env->store();
        _logDir = _env->dir() + QStringLiteral("/logs");
        QDir().mkpath(_logDir);
        _channel.answers.clear();
        QzHostContext ctx;
        ctx.channel = &_channel;
        Host::get().attach(ctx);
        qz::wireLog();
        Diag::reset();
    }

    void cleanup()
    {
        Diag::reset();
        _env.reset();
    }

    void lineIsLocalTimeAndText()
    {
        Diag::add(QStringLiteral("win play 12 BBC One"));
        QCOMPARE(Diag::tail(1), QStringList{QStringLiteral("09:05:07 win play 12 BBC One")});
        Clock::get().advance(3600 * 1000 * 15);
        Diag::add(QStringLiteral("a\nb\r\nc"));
        QCOMPARE(Diag::tail(1), QStringList{QStringLiteral("00:05:07 a b  c")});
        QCOMPARE(Diag::lineCount(), 2);
    }

    void bufferKeepsNewest300After401st()
    {
        for (int i = 0; i < 400; ++i)
            Diag::add(QStringLiteral("line %1").arg(i));
        QCOMPARE(Diag::lines().size(), 400);
        Diag::add(QStringLiteral("line 400"));
        QCOMPARE(texts(Diag::lines()), numbered(QStringLiteral("line "), 101, 401));
        QCOMPARE(Diag::lineCount(), 401);
    }

    void tailGivesNewestOldestFirst()
    {
        for (int i = 0; i < 5; ++i)
            Diag::add(QString::number(i));
        QCOMPARE(texts(Diag::tail(2)), (QStringList{"3", "4"}));
        QCOMPARE(texts(Diag::tail(45)), numbered(QString(), 0, 5));
        QCOMPARE(Diag::tail(0), QStringList());
    }

    void uploadCarriesNewest1000Of1501()
    {
        QSignalSpy started(&Diag::get(), &Diag::uploadStarted);
        for (int i = 0; i < 1501; ++i)
            Diag::add(QStringLiteral("l%1").arg(i));
        QCOMPARE(Diag::pending().size(), 1000);
        Diag::flush();
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.at(0).at(0).toString(), QStringLiteral("run"));
        QCOMPARE(texts(started.at(0).at(1).toStringList()), numbered(QStringLiteral("l"), 501, 1501));
        QVERIFY(Diag::pending().isEmpty());

        for (int i = 0; i < 1500; ++i)
            Diag::add(QStringLiteral("m%1").arg(i));
        Diag::flush(QStringLiteral("upd"));
        QCOMPARE(started.at(1).at(0).toString(), QStringLiteral("upd"));
        QCOMPARE(started.at(1).at(1).toStringList().size(), 1500);

        Diag::flush();
        QCOMPARE(started.size(), 2); // nothing pending, nothing sent
    }

    void masksSecrets_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("masked");
        QTest::newRow("live") << "mpv open http://tv.example:8080/live/alice/s3cret/123.ts"
                              << "mpv open http://tv.example:8080/live/alice/***/123.ts";
        QTest::newRow("movie") << "http://tv.example/movie/alice/s3cret/77.mkv" << "http://tv.example/movie/alice/***/77.mkv";
        QTest::newRow("series") << "http://tv.example/series/alice/s3cret/9.mp4" << "http://tv.example/series/alice/***/9.mp4";
        QTest::newRow("timeshift base") << "ts http://tv.example/timeshift/alice/s3cret"
                                        << "ts http://tv.example/timeshift/alice/***";
        QTest::newRow("timeshift") << "http://tv.example/timeshift/alice/s%40cret/120/2026-03-14:09-00/5.ts"
                                   << "http://tv.example/timeshift/alice/***/120/2026-03-14:09-00/5.ts";
        QTest::newRow("two addresses") << "zap /live/al/p1/1.ts -> /live/al/p2/2.ts" << "zap /live/al/***/1.ts -> /live/al/***/2.ts";
        QTest::newRow("api") << "XtreamError(net) http://tv.example/player_api.php?username=alice&password=s3cret&action=get_live_streams"
                             << "XtreamError(net) http://tv.example/player_api.php?username=alice&password=***&action=get_live_streams";
        QTest::newRow("api, password last") << "GET /player_api.php?username=alice&password=s3cret"
                                            << "GET /player_api.php?username=alice&password=***";
        QTest::newRow("playlist link") << "get.php?username=alice&password=s3cret&type=m3u_plus"
                                       << "get.php?username=alice&password=***&type=m3u_plus";
        QTest::newRow("pairing poll") << "Error transferring http://tv.example/app/activate/poll?code=K7Q2ZD&secret=9f8e7d"
                                      << "Error transferring http://tv.example/app/activate/poll?code=K7Q2ZD&secret=***";
        QTest::newRow("pin parameter") << "/x?pin=1234&a=1" << "/x?pin=***&a=1";
        QTest::newRow("json") << R"(answer {"username":"alice","password":"s3cret","parent_pin":"4321","secret":"9f8e"})"
                              << R"(answer {"username":"alice","password":"***","parent_pin":"***","secret":"***"})";
        QTest::newRow("json number") << R"({"parent_pin": 4321, "x": 1})" << R"({"parent_pin": "***", "x": 1})";
        QTest::newRow("user part") << "http://alice:s3cret@tv.example/get.php" << "http://alice:***@tv.example/get.php";
        QTest::newRow("upload key") << "key K3yOfTheCollector20x" << "key ***";
        QTest::newRow("plain") << "mpv video yuv420p null 1920x1080" << "mpv video yuv420p null 1920x1080";
        QTest::newRow("livestream") << "/livestream/a/b/c" << "/livestream/a/b/c";
        QTest::newRow("already masked") << "/live/alice/***/1.ts password=***" << "/live/alice/***/1.ts password=***";
    }

    void masksSecrets()
    {
        QFETCH(QString, text);
        QFETCH(QString, masked);
        QCOMPARE(Diag::mask(text), masked);
        Diag::add(text);
        QCOMPARE(texts(Diag::tail(1)), QStringList{masked});
        QCOMPARE(texts(Diag::pending()), QStringList{masked});
    }

    void secretsNeverReachTheFile()
    {
        _channel.answers[QStringLiteral("logDir")] = _logDir;
        QCoro::waitFor(Diag::init());
        Diag::add(QStringLiteral("http://h/live/alice/s3cret/1.ts"));
        for (int i = 0; i < 100; ++i) // through a full rewrite as well
            Diag::add(QStringLiteral(R"({"password":"s3cret","parent_pin":"4321"})"));
        const QString all = fileLines(Diag::logFile()).join(QLatin1Char('\n'));
        QVERIFY(all.contains(QStringLiteral("alice")));
        QVERIFY(!all.contains(QStringLiteral("s3cret")));
        QVERIFY(!all.contains(QStringLiteral("4321")));
    }

    void startKeepsLast300LinesOfFileThenStartLine()
    {
        QFile f(_logDir + QStringLiteral("/qz-diag.log"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 1000; ++i)
            f.write(QStringLiteral("08:00:00 old %1\n").arg(i).toUtf8());
        f.close();
        _channel.answers[QStringLiteral("logDir")] = _logDir;
        QSignalSpy started(&Diag::get(), &Diag::uploadStarted);

        QCoro::waitFor(Diag::init());

        const QStringList buf = Diag::lines();
        QCOMPARE(buf.size(), 301);
        QCOMPARE(texts(buf.mid(0, 300)), numbered(QStringLiteral("old "), 700, 1000));
        QVERIFY2(startLine.match(buf.last()).hasMatch(), qPrintable(buf.last()));
        QVERIFY(buf.last().endsWith(QStringLiteral("старт 2026-03-14 09:05:07.250")));
        QCOMPARE(Diag::logFile(), f.fileName());
        // The start line reaches the file; the queue was emptied.
        const QStringList onDisk = fileLines(f.fileName());
        QCOMPARE(onDisk.size(), 1001);
        QCOMPARE(onDisk.last(), buf.last());
        QVERIFY(Diag::pending().isEmpty());
        // The start upload carries the newest 300 lines.
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.at(0).at(0).toString(), QStringLiteral("start"));
        QCOMPARE(started.at(0).at(1).toStringList(), buf.mid(1));

        // Opening again in the same process reads nothing twice.
        QCoro::waitFor(Diag::init());
        QCOMPARE(Diag::lines(), buf);
    }

    void fileIsRewrittenEvery100Lines()
    {
        QFile f(_logDir + QStringLiteral("/qz-diag.log"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 1000; ++i)
            f.write(QStringLiteral("08:00:00 old %1\n").arg(i).toUtf8());
        f.close();
        _channel.answers[QStringLiteral("logDir")] = _logDir;
        QCoro::waitFor(Diag::init()); // the start line is line 1
        for (int i = 1; i < 99; ++i)
            Diag::add(QStringLiteral("new %1").arg(i));
        QCOMPARE(Diag::lineCount(), 99);
        QCOMPARE(fileLines(f.fileName()).size(), 1000 + 99); // appended line by line
        Diag::add(QStringLiteral("new 99"));
        QCOMPARE(fileLines(f.fileName()), Diag::lines()); // the 100th rewrites it from the buffer
        QCOMPARE(Diag::lines().size(), 400);
        Diag::add(QStringLiteral("new 100"));
        QCOMPARE(fileLines(f.fileName()).last(), Diag::tail(1).last());
    }

    void unwritableFileIsTriedAgainNextLine()
    {
        _channel.answers[QStringLiteral("logDir")] = _logDir;
        QCoro::waitFor(Diag::init());
        const QString path = Diag::logFile();
        QVERIFY(QFile::remove(path));
        QVERIFY(QDir().mkdir(path)); // the file's place is taken
        Diag::add(QStringLiteral("lost for the file"));
        Diag::sync();
        QCOMPARE(texts(Diag::tail(1)), QStringList{QStringLiteral("lost for the file")});
        QVERIFY(QDir().rmdir(path));
        Diag::add(QStringLiteral("written again"));
        QCOMPARE(texts(fileLines(path)), QStringList{QStringLiteral("written again")});
    }

    void crashLeavesQueuedLinesInTheFile()
    {
#ifndef Q_OS_UNIX
        QSKIP("crash signals are POSIX");
#endif
        const QString path = _logDir + QStringLiteral("/crash.log");
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--crash-child"), path});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        const QStringList lines = fileLines(path);
        QCOMPARE(lines.size(), 3000);
        QCOMPARE(texts(lines), numbered(QStringLiteral("line "), 0, 3000));
    }

    void noFolderOrUnreadableFileMeansNoFileAndNoStartLine_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("host gives no folder") << 0;
        QTest::newRow("file cannot be read") << 1;
    }

    void noFolderOrUnreadableFileMeansNoFileAndNoStartLine()
    {
        QFETCH(int, how);
        if (how == 1) {
            QVERIFY(QDir().mkpath(_logDir + QStringLiteral("/qz-diag.log")));
            _channel.answers[QStringLiteral("logDir")] = _logDir;
        }
        Diag::add(QStringLiteral("before"));
        QSignalSpy started(&Diag::get(), &Diag::uploadStarted);
        QCoro::waitFor(Diag::init());
        QVERIFY(Diag::logFile().isEmpty());
        QCOMPARE(texts(Diag::lines()), QStringList{QStringLiteral("before")});
        // Lines from before init reach the collector only with the start lines.
        QVERIFY(Diag::pending().isEmpty());
        QCOMPARE(texts(started.at(0).at(1).toStringList()), QStringList{QStringLiteral("before")});
        Diag::add(QStringLiteral("after"));
        QVERIFY(!QFileInfo(_logDir + QStringLiteral("/qz-diag.log")).isFile());
    }

    void initCreatesDeviceIdMigratesAndStartsTheTimer()
    {
        QSignalSpy started(&Diag::get(), &Diag::uploadStarted);
        QVERIFY(!_store->contains(QStringLiteral("devid")));
        QCoro::waitFor(_store->setText(QStringLiteral("dec"), QStringLiteral("exo")));
        QCoro::waitFor(Diag::init());
        QVERIFY(_store->flag(QStringLiteral("mig_nat"), false));
        QVERIFY(!Diag::deviceId().isEmpty());
        QCOMPARE(_store->text(QStringLiteral("devid")), Diag::deviceId());
        QCOMPARE(_store->decoder(), QStringLiteral("native"));
        QCOMPARE(started.size(), 1);

        Diag::add(QStringLiteral("one"));
        Diag::add(QStringLiteral("two"));
        Clock::get().advance(19999);
        QCOMPARE(started.size(), 1);
        Clock::get().advance(1);
        QCOMPARE(started.size(), 2);
        QCOMPARE(started.at(1).at(0).toString(), QStringLiteral("run"));
        QCOMPARE(texts(started.at(1).at(1).toStringList()), (QStringList{"one", "two"}));
        Clock::get().advance(60000); // nothing logged, nothing sent
        QCOMPARE(started.size(), 2);
        Diag::add(QStringLiteral("three"));
        Clock::get().advance(20000);
        QCOMPARE(started.size(), 3);

        // A second init replaces the timer instead of adding one.
        QCoro::waitFor(Diag::init());
        Diag::add(QStringLiteral("four"));
        Clock::get().advance(20000);
        QCOMPARE(started.size(), 5); // the second start, then one run
    }

    void stamp_data()
    {
        QTest::addColumn<int>("micro");
        QTest::addColumn<QString>("tail");
        QTest::newRow("no microseconds") << 0 << "09:05:07.250";
        QTest::newRow("microseconds") << 456 << "09:05:07.250456";
        QTest::newRow("leading zeros") << 7 << "09:05:07.250007";
    }

    void stamp()
    {
        QFETCH(int, micro);
        QFETCH(QString, tail);
        const qint64 us = QDateTime(QDate(2026, 3, 14), QTime(9, 5, 7, 250)).toMSecsSinceEpoch() * 1000 + micro;
        QCOMPARE(Diag::stamp(us), QStringLiteral("2026-03-14 ") + tail);
    }

    void memLine_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("middle");
        QTest::newRow("host does not answer") << QVariant() << "";
        QTest::newRow("answer") << QVariant(QStringLiteral("VmRSS: 90 kB")) << "VmRSS: 90 kB";
        QTest::newRow("Android part dropped") << QVariant(QStringLiteral("8 GB total, Android 14, x")) << "8 GB total";
    }

    void memLine()
    {
        QFETCH(QVariant, answer);
        QFETCH(QString, middle);
        if (answer.isValid())
            _channel.answers[QStringLiteral("memInfo")] = answer;
        QCoro::waitFor(Diag::mem(QStringLiteral("home open")));
        const QString line = texts(Diag::tail(1)).value(0);
        const QString head = QStringLiteral("home open | ") + middle + QStringLiteral(" | proc ");
        QVERIFY2(line.startsWith(head), qPrintable(line));
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d+MB$")).match(line.mid(head.size())).hasMatch(), qPrintable(line));
        const qint64 mib = line.mid(head.size()).chopped(2).toLongLong();
        QVERIFY(mib > 0);
        QVERIFY(qAbs(mib * 1048576 - Diag::residentBytes()) < 64 * 1048576);
    }

    void infoInOrderSkippingWhatIsMissing()
    {
        QCOMPARE(Diag::info(), (QStringList{Diag::versionLine(), QStringLiteral("decoder: native")}));
        // "0.9.31+79" reads "DI Rozuzu 0.9.31 (79) – <model>".
        const QStringList version = Config::versionText().split(QLatin1Char('+'));
        QCOMPARE(Diag::versionLine(), QStringLiteral("DI Rozuzu %1 (%2) – %3").arg(version.at(0), version.at(1), Diag::model()));
        QVERIFY(!Diag::model().isEmpty());
        _channel.answers[QStringLiteral("memInfo")] = QStringLiteral("8 GB");
        _channel.answers[QStringLiteral("exitInfo")] = QStringList{QStringLiteral("crash 1"), QStringLiteral("ok")};
        QCOMPARE(Diag::info(), (QStringList{Diag::versionLine(), QStringLiteral("decoder: native"), QStringLiteral("8 GB"),
                                            QStringLiteral("exit: crash 1"), QStringLiteral("exit: ok")}));
    }

    void screenControllerSummaryAndFrozenLines()
    {
        for (int i = 0; i < 50; ++i)
            Diag::add(QStringLiteral("l%1").arg(i));
        DiagScreenState st;
        QCOMPARE(st.lines(), Diag::tail(45));
        QVERIFY(!st.summaryReady());
        QSignalSpy changed(&st, &DiagScreenState::summaryChanged);
        st.open();
        QCOMPARE(changed.size(), 1);
        QCOMPARE(st.summary(), (QStringList{Diag::versionLine(), QStringLiteral("Player: native")}));
        Diag::add(QStringLiteral("later"));
        QCOMPARE(texts(st.lines()).last(), QStringLiteral("l49"));

        _channel.answers[QStringLiteral("memInfo")] = QStringLiteral("8 GB");
        _channel.answers[QStringLiteral("exitInfo")] = QStringList{QStringLiteral("a"), QStringLiteral("b")};
        QCOMPARE(DiagScreenState::gather(),
                 (QStringList{Diag::versionLine(), QStringLiteral("Player: native"), QStringLiteral("8 GB"),
                              QStringLiteral("Last app exits:"), QStringLiteral("  a"), QStringLiteral("  b")}));
    }
};

// The child of crashLeavesQueuedLinesInTheFile: floods a file writer with
// lines and crashes at once, while most of them are still queued.
static int crashChild(const QString &path)
{
#ifdef Q_OS_UNIX
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    DiagFileWriter::installCrashHandlers();
    DiagFileWriter w(path);
    for (int i = 0; i < 3000; ++i)
        w.append(QStringLiteral("08:00:00 line %1").arg(i));
    std::raise(SIGSEGV);
#endif
    Q_UNUSED(path);
    return 0;
}

int main(int argc, char **argv)
{
    if (argc == 3 && qstrcmp(argv[1], "--crash-child") == 0)
        return crashChild(QString::fromLocal8Bit(argv[2]));
    QGuiApplication app(argc, argv);
    TestDiag t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_diag.moc"
