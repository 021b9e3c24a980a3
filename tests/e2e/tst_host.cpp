/*
 * Runs the built player as a separate process and judges it from outside: by its X window, the
 * text in its diagnostic log, its mapped libraries and its exit code. A typical case builds an
 * environment with its own directory, starts the process, polls for the window, then for a log
 * text, asks the window to close and checks the exit. The cases share one temporary directory,
 * split by subdirectory, so a log match cannot come from another case. They also share one window
 * title, so a player has to be gone before the next case looks for its own window.
 */
#include "testenv.h"
#include "xwin.h"

#include <QCoroTask>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include "core/store.h"

// The real qzplayer on the test's X display.
class TestHost : public QObject
{
    Q_OBJECT

    QTemporaryDir _home;

    // `config` is the root directory of one case, not the configuration directory itself: for a
    // root ending in /fresh the player gets /fresh/config and /fresh/data.
    QProcessEnvironment env(const QString &config) const
    {
        auto e = QProcessEnvironment::systemEnvironment();
        e.insert(QStringLiteral("QZ_CONFIG_DIR"), config + QStringLiteral("/config"));
        e.insert(QStringLiteral("QZ_DATA_DIR"), config + QStringLiteral("/data"));
        // Both service URLs point at the loopback interface, so requests to them stay on this
        // machine.
        e.insert(QStringLiteral("QZ_DIRECTORY_URL"), QStringLiteral("http://127.0.0.1:9"));
        e.insert(QStringLiteral("QZ_LOG_URL"), QStringLiteral("http://127.0.0.1:9"));
        // An inherited platform choice such as offscreen would keep the player from opening an X
        // window, and waitWindow would time out.
        e.remove(QStringLiteral("QT_QPA_PLATFORM"));
        return e;
    }
    static QString player() { return qztest::buildDir() + QStringLiteral("/qzplayer"); }

    // Waits for a line of the diagnostic log that contains `text`.
    static bool logShows(const QString &dataDir, const QString &text, int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        // The file is opened again on each pass because the player may not have created it yet and
        // keeps adding to it. A missing file counts as no match, not as an error.
        while (t.elapsed() < timeoutMs) {
            QFile f(dataDir + QStringLiteral("/qz-diag.log"));
            if (f.open(QIODevice::ReadOnly) && QString::fromUtf8(f.readAll()).contains(text))
                return true;
            QTest::qWait(100);
        }
        return false;
    }

    // Polls by title and returns the window id, or 0 on timeout, so callers can pass the result
    // straight to QVERIFY.
    static unsigned long waitWindow(int timeoutMs)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (auto w = qztest::xwin::find(QStringLiteral("DI Rozuzu")))
                return w;
            QTest::qWait(100);
        }
        return 0;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase makes Qt Test skip all the test functions, so a machine without a
        // display reports no failures.
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            QSKIP("needs an X display (./qz test runs this under Xvfb)");
    }

    void windowOpensOnSignInAndClosesWithZero()
    {
        const QString dir = _home.path() + QStringLiteral("/fresh");
        QProcess p;
        p.setProcessEnvironment(env(dir));
        // The extra argument must change nothing: window, sign-in screen and exit code are checked
        // as for a plain start.
        p.start(player(), {QStringLiteral("--ignored-argument")});
        QVERIFY(p.waitForStarted());
        const unsigned long w = waitWindow(60000);
        QVERIFY2(w, qPrintable(QStringLiteral("no window titled DI Rozuzu; player said: ")
                               + QString::fromUtf8(p.readAllStandardError())));
        QCOMPARE(qztest::xwin::geometry(w), QRect(10, 10, 1280, 720));
        QVERIFY(logShows(dir + QStringLiteral("/data"), QStringLiteral("app screen login"), 20000));
        QVERIFY(qztest::xwin::requestClose(w));
        QVERIFY(p.waitForFinished(20000));
        // The exit code only means something after a normal exit, so a crash is ruled out first.
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

    void activeProfileOpensHome()
    {
        const QString dir = _home.path() + QStringLiteral("/signed-in");
        {
            // The profile is saved in the directory that env() will name as the configuration
            // directory. The inner block destroys the Store before the player starts, so the two
            // are never alive together.
            QDir().mkpath(dir + QStringLiteral("/config"));
            Store s(dir + QStringLiteral("/config/prefs.json"));
            s.init();
            Profile pr;
            pr.name = pr.user = pr.pass = QStringLiteral("demo");
            pr.server = QStringLiteral("http://127.0.0.1:9");
            // saveProfile is asynchronous; waitFor runs an event loop until it completes, so the
            // Store is not destroyed halfway through a save.
            QCoro::waitFor(s.saveProfile(pr));
        }
        QProcess p;
        p.setProcessEnvironment(env(dir));
        p.start(player(), {});
        QVERIFY(p.waitForStarted());
        const unsigned long w = waitWindow(60000);
        QVERIFY2(w, p.readAllStandardError().constData());
        QVERIFY(logShows(dir + QStringLiteral("/data"), QStringLiteral("app screen home"), 20000));
        qztest::xwin::requestClose(w);
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
    }

    void demoCommandOpensThePlayerOnTheDemoAccount()
    {
        const QString home = _home.path() + QStringLiteral("/demo");
        QProcess p;
        auto e = env(home);
        e.insert(QStringLiteral("QZ_DEMO_HOME"), home);
        e.insert(QStringLiteral("QZ_DEMO_PORT"), QStringLiteral("0"));
        // env() has set both directories, and they are taken out again so that the script has to
        // work from QZ_DEMO_HOME. The log is then expected in the data directory below that home.
        e.remove(QStringLiteral("QZ_CONFIG_DIR"));
        e.remove(QStringLiteral("QZ_DATA_DIR"));
        p.setProcessEnvironment(e);
        p.start(qztest::sourceDir() + QStringLiteral("/tools/demo-run.sh"), {qztest::buildDir()});
        QVERIFY(p.waitForStarted());
        const unsigned long w = waitWindow(60000);
        QVERIFY(w);
        QVERIFY(logShows(home + QStringLiteral("/data"), QStringLiteral("app screen home"), 20000));
        QVERIFY(qztest::xwin::requestClose(w));
        QVERIFY(p.waitForFinished(20000));
        // `p` is the script here, not the player, so this checks that the script ends after the
        // window closes and reports success itself.
        QCOMPARE(p.exitCode(), 0);
    }

    // libmpv, with the two hundred libraries it pulls in, and SDL2 are not
    // needed for the first frame: the core does not link them, and they are
    // loaded in the background once the window shows.
    void playbackAndGamePadLibrariesComeAfterTheWindow()
    {
        QProcess readelf;
        // The -d option prints the dynamic section, which names only the libraries that app.so
        // links directly, not those they pull in.
        readelf.start(QStringLiteral("readelf"), {QStringLiteral("-d"), qztest::buildDir() + QStringLiteral("/data/app.so")});
        QVERIFY(readelf.waitForFinished(20000));
        const QByteArray needed = readelf.readAllStandardOutput();
        // Guards the next check: if readelf failed and printed nothing, the absence of libmpv and
        // libSDL2 would prove nothing.
        QVERIFY(needed.contains("libQt6Quick"));
        QVERIFY2(!needed.contains("libmpv") && !needed.contains("libSDL2"), needed.constData());

        const QString dir = _home.path() + QStringLiteral("/late");
        QProcess p;
        p.setProcessEnvironment(env(dir));
        p.start(player(), {});
        QVERIFY(p.waitForStarted());
        QVERIFY(waitWindow(60000));
        // On Linux this file lists what is mapped into the process, including libraries loaded at
        // run time, which readelf cannot show. If it cannot be opened, the answer is false and the
        // caller tries again.
        const auto mapped = [&p](const char *lib) {
            QFile maps(QStringLiteral("/proc/%1/maps").arg(p.processId()));
            return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(lib);
        };
        // Retried because loading goes on in the background after the window appears; both
        // libraries must be mapped at the same check.
        QTRY_VERIFY_WITH_TIMEOUT(mapped("/libmpv.so") && mapped("/libSDL2-2.0.so"), 20000);
        qztest::xwin::requestClose(qztest::xwin::find(QStringLiteral("DI Rozuzu")));
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
    }

    // The C library's memory is set up before the toolkit's first thread:
    // made later, the limit of one heap is ignored and every thread that
    // ever allocated keeps a heap of its own, with its freed memory.
    void allThreadsShareOneHeap()
    {
        const QString dir = _home.path() + QStringLiteral("/heaps");
        QProcess p;
        p.setProcessEnvironment(env(dir));
        p.start(player(), {});
        QVERIFY(p.waitForStarted());
        const unsigned long w = waitWindow(60000);
        QVERIFY(w);
        // The memory line must be in the log before the file is read below, as that read happens
        // only once.
        QVERIFY(logShows(dir + QStringLiteral("/data"), QStringLiteral("memory: "), 20000));
        QFile log(dir + QStringLiteral("/data/qz-diag.log"));
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QRegularExpression heaps(QStringLiteral("memory: (\\d+) heaps"));
        // The first match counts: "memory: 1 heaps" captures "1" and passes, "memory: 3 heaps"
        // captures "3" and fails. Without a match the capture is empty, which fails too.
        QCOMPARE(heaps.match(QString::fromUtf8(log.readAll())).captured(1), QStringLiteral("1"));
        QVERIFY(qztest::xwin::requestClose(w));
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
    }

    void missingCoreFailsWithOne()
    {
        QProcess p;
        auto e = env(_home.path() + QStringLiteral("/nocore"));
        // Nothing here creates this directory, so the path given for the core does not exist.
        e.insert(QStringLiteral("QZ_APP_CORE"), _home.path() + QStringLiteral("/nothing/app.so"));
        p.setProcessEnvironment(e);
        p.start(player(), {});
        // No window is awaited, since the player has to give up by itself; a hang fails here after
        // 20 seconds.
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(p.readAllStandardError().contains("Failed to create view controller."));
        // The literal is unsigned long because QCOMPARE wants both sides to have the same type as
        // the window id.
        QCOMPARE(qztest::xwin::find(QStringLiteral("DI Rozuzu")), 0ul);
    }
};

// The test needs an event loop for QProcess and qWait but no GUI of its own, so it runs on a
// QCoreApplication. The moc include below is needed because the Q_OBJECT class is defined in a
// source file.
QTEST_GUILESS_MAIN(TestHost)
#include "tst_host.moc"
