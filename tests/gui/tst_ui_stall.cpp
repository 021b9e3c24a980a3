// Nothing slow on the UI thread: a flood of log lines with the log file on,
// and destroying an engine (playing into a window, or still waiting for a
// server that never answers) leave no slice of the UI thread longer than a
// frame (16 ms). A slice is timed from one tick of a 1 ms timer on the UI
// thread to the next, without the time the thread sat ready but waiting for
// a CPU, so a loaded machine does not count against the code; time the
// thread spends working or blocked (file writes, waiting for libmpv's
// threads, the render thread) does. A render thread starved by a loaded
// machine can still hold the UI thread now and then, so each case gets up
// to three tries: a stall of the code shows in every one. bench/ui_stall
// reports the plain wall-clock figures.

#include "demopanel.h"
#include "testenv.h"
#include "uigap.h"

#include "app/log_wiring.h"
#include "core/diag.h"
#include "playback/engine.h"
#include "playback/engine_video.h"
#include "playback/mpv_api.h"
#include "platform/host_services.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTcpServer>
#include <QtTest>

#include <clocale>
#include <memory>

namespace {

constexpr qint64 kFrameUs = 16000;
constexpr int kTries = 3;

class LogFolder : public QzAppChannel
{
public:
    QString dir;
    QVariant invoke(const QString &method, const QVariant &) override
    {
        return method == QLatin1String("logDir") ? QVariant(dir) : QVariant();
    }
};

} // namespace

class TestUiStall : public QObject
{
    Q_OBJECT

    std::unique_ptr<qztest::TestServices> _env;
    LogFolder _channel;
    DemoPanel _panel;
    std::unique_ptr<QQuickView> _view;
    QString _live;

    // Runs the event loop while `done` is false (at most ms); true when done.
    template<typename Done>
    static bool spinUntil(Done done, int ms)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QTest::qWait(5);
        return done();
    }

    static QByteArray report(const UiGapMeter &m)
    {
        return QByteArray("longest UI-thread slice ") + QByteArray::number(m.longestOwnUs() / 1000.0) + " ms ("
               + QByteArray::number(m.longestWallUs() / 1000.0) + " ms by the wall clock)";
    }

private slots:
    void initTestCase()
    {
        std::setlocale(LC_NUMERIC, "C");
        _env = std::make_unique<qztest::TestServices>();
        _channel.dir = _env->dir() + QStringLiteral("/logs");
        QDir().mkpath(_channel.dir);
        _view = std::make_unique<QQuickView>();
        _view->setColor(Qt::black);
        _view->resize(640, 360);
        QzHostContext ctx;
        ctx.window = _view.get();
        ctx.engine = _view->engine();
        ctx.channel = &_channel;
        Host::get().attach(ctx);
        qz::wireLog();
        Diag::reset();
        QCoro::waitFor(Diag::init());
        QVERIFY(!Diag::logFile().isEmpty());
        _view->show();
        QVERIFY(QTest::qWaitForWindowExposed(_view.get()));
        QVERIFY(_panel.start());
        _live = _panel.base() + QStringLiteral("/live/demo/demo/%1.ts")
                                    .arg(_panel.info()[QLatin1String("special")].toObject()[QLatin1String("news")].toInteger());
        QVERIFY(MpvApi::get());
    }

    void cleanupTestCase() { Diag::reset(); }

    void floodOfLogLines()
    {
        UiGapMeter meter;
        QVERIFY(meter.hasRunQueueWait());
        for (int t = 0; t < kTries && (t == 0 || meter.longestOwnUs() >= kFrameUs); ++t) {
            meter.start();
            QTest::qWait(20);
            // All in one turn of the event loop, through ten rewrites of the
            // file: the worst a flood of libmpv's log can do.
            for (int i = 0; i < 1000; ++i)
                Diag::add(QStringLiteral("mpv info cplayer: flood line %1 of http://h/live/u/secret/1.ts").arg(i));
            QTest::qWait(50);
            meter.stop();
        }
        QVERIFY2(meter.longestOwnUs() < kFrameUs, report(meter));
        // Nothing was lost on the way to the file, and nothing unmasked.
        Diag::sync();
        QFile f(Diag::logFile());
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray all = f.readAll();
        QVERIFY(all.contains("flood line 999 of http://h/live/u/***/1.ts\n"));
        QVERIFY(!all.contains("secret"));
    }

    void destroyingAnEngine_data()
    {
        QTest::addColumn<bool>("playing");
        QTest::newRow("playing into the window") << true;
        QTest::newRow("opening from a server that never answers") << false;
    }
    void destroyingAnEngine()
    {
        QFETCH(bool, playing);
        UiGapMeter meter;
        for (int t = 0; t < kTries && (t == 0 || meter.longestOwnUs() >= kFrameUs); ++t) {
            destroyOne(playing, meter);
            if (QTest::currentTestFailed())
                return;
        }
        QVERIFY2(meter.longestOwnUs() < kFrameUs, report(meter));
    }

private:
    // Plays (or starts opening) an engine into the window, then destroys it
    // as a player screen does, with the meter running.
    void destroyOne(bool playing, UiGapMeter &meter)
    {
        QTcpServer silent; // takes the connection and never answers
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        auto *engine = new MpvEngine;
        engine->setProp(QStringLiteral("ao"), QStringLiteral("null"));
        QQuickItem *item = engine->view(true, _view->contentItem());
        QVERIFY(item);
        item->setSize(QSizeF(640, 360));
        auto *video = item->findChild<MpvVideo *>(QStringLiteral("mpvVideo"));
        QVERIFY(video);
        if (playing) {
            engine->open(_live, true);
            QVERIFY(spinUntil([&] { return video->hasFrame() && engine->playing(); }, 20000));
            QTest::qWait(500);
        } else {
            engine->open(QStringLiteral("http://127.0.0.1:%1/live/u/p/1.ts").arg(silent.serverPort()), true);
            QVERIFY(spinUntil([&] { return silent.hasPendingConnections(); }, 10000));
            QTest::qWait(100);
        }

        meter.start();
        QTest::qWait(20);
        // As a player screen goes: its picture, then its engine.
        delete item;
        engine->dispose();
        delete engine;
        // Until libmpv's threads have ended on the reaper's thread, and the
        // window has drawn a few frames without the picture.
        QVERIFY(spinUntil([] { return mpv_reaper::pending() == 0; }, 20000));
        QTest::qWait(200);
        meter.stop();
    }
};

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    TestUiStall t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_ui_stall.moc"
