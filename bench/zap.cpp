// Zap time, like for like: the engine in a 1280 × 720 window beside the mpv
// program kept running in a 1280 × 720 window of its own (--vo=gpu), both
// fed the same demo live channels, alternated zap by zap in one run. Each
// zap starts from a playing channel while the other player is paused, and
// ends with the new channel's first frame on screen: for the engine the
// window's first buffer swap after the engine drew a frame of the new
// stream, for mpv its "first video frame after restart shown" (mpv waits
// for the frame to be displayed before it says so), received over its IPC.
//
//   build/bin/bench_zap [rounds]   (needs a display: ./qz bench runs it under Xvfb)

#include "demopanel.h"
#include "testenv.h"

#include "platform/host_services.h"
#include "playback/engine.h"
#include "playback/engine_video.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>

namespace {

double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The engine, its picture in a window, and the window's swaps watched on the
// render thread.
class EngineSide
{
public:
    explicit EngineSide(QQuickView &view) : _view(view)
    {
        _engine.setProp(QStringLiteral("ao"), QStringLiteral("null"));
        _item = _engine.view(true, view.contentItem());
        _item->setSize(QSizeF(1280, 720));
        _video = _item->findChild<MpvVideo *>(QStringLiteral("mpvVideo"));
        _sink = _video->sink();
        QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [this] {
            const qint64 base = _base.load();
            if (base >= 0 && qint64(_sink->drawn.load()) > base && _shownAt.load() < 0) {
                _shownAt = _clock.nsecsElapsed();
                QMetaObject::invokeMethod(&_view, [this] { if (_loop) _loop->quit(); }, Qt::QueuedConnection);
            }
        }, Qt::DirectConnection);
        QObject::connect(&_engine, &MpvEngine::surfaceChanged, &view, [this] {
            // The old stream stops (no picture), then the new one's picture
            // size is known: frames drawn from then on are the new stream's.
            // (A frame drawn before the engine saw the new size is not
            // counted: the next one is, which errs against the engine.)
            if (_phase == WaitStop && _engine.surfaceSize().isEmpty())
                _phase = WaitPicture;
            else if (_phase == WaitPicture && !_engine.surfaceSize().isEmpty()) {
                _phase = Armed;
                _base = qint64(_sink->drawn.load());
            }
        });
        _clock.start();
    }
    ~EngineSide()
    {
        delete _item;
        _engine.dispose();
    }

    // ms from open() to the new stream's first frame on screen; -1 on time-out.
    double zap(const QString &url)
    {
        QEventLoop loop;
        _loop = &loop;
        _shownAt = -1;
        _base = -1;
        _phase = WaitStop;
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        const qint64 t0 = _clock.nsecsElapsed();
        _engine.open(url, true);
        loop.exec();
        _loop = nullptr;
        _phase = Idle;
        const qint64 at = _shownAt.load();
        return at < 0 ? -1 : double(at - t0) / 1e6;
    }
    void pause() { _engine.pause(); }

private:
    QQuickView &_view;
    MpvEngine _engine;
    QQuickItem *_item = nullptr;
    MpvVideo *_video = nullptr;
    std::shared_ptr<MpvVideoSink> _sink;
    QElapsedTimer _clock;
    std::atomic<qint64> _base{-1};
    std::atomic<qint64> _shownAt{-1};
    QEventLoop *_loop = nullptr;
    enum { Idle, WaitStop, WaitPicture, Armed } _phase = Idle;
};

// The mpv program in its own window, driven over its JSON IPC.
class MpvSide
{
public:
    bool start(const QString &socketPath)
    {
        _proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _proc.setStandardOutputFile(QProcess::nullDevice());
        // The engine's own choices where mpv has them, so both do the same work.
        _proc.start(QStringLiteral("mpv"),
                    {QStringLiteral("--no-config"), QStringLiteral("--terminal=no"), QStringLiteral("--idle=yes"), QStringLiteral("--force-window=yes"),
                     QStringLiteral("--keep-open=yes"), QStringLiteral("--geometry=1280x720+0+0"),
                     QStringLiteral("--vo=gpu"), QStringLiteral("--gpu-context=x11egl"), QStringLiteral("--gpu-sw=yes"),
                     QStringLiteral("--ao=null"), QStringLiteral("--hwdec=auto"), QStringLiteral("--osc=no"),
                     QStringLiteral("--osd-level=0"), QStringLiteral("--input-default-bindings=no"),
                     QStringLiteral("--ytdl=no"), QStringLiteral("--load-scripts=no"), QStringLiteral("--cache=yes"),
                     QStringLiteral("--demuxer-max-bytes=16777216"), QStringLiteral("--demuxer-max-back-bytes=2097152"),
                     QStringLiteral("--demuxer-readahead-secs=20"), QStringLiteral("--network-timeout=5"),
                     QStringLiteral("--scale=bilinear"), QStringLiteral("--dscale=bilinear"), QStringLiteral("--dither=no"),
                     QStringLiteral("--correct-downscaling=no"), QStringLiteral("--linear-downscaling=no"),
                     QStringLiteral("--sigmoid-upscaling=no"), QStringLiteral("--hdr-compute-peak=no"),
                     QStringLiteral("--demuxer-lavf-format=mpegts"), QStringLiteral("--user-agent=QZPlayer"),
                     QStringLiteral("--input-ipc-server=") + socketPath});
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 20000) {
            _sock.connectToServer(socketPath);
            if (_sock.waitForConnected(200))
                break;
            QThread::msleep(50);
        }
        if (_sock.state() != QLocalSocket::ConnectedState)
            return false;
        send({QStringLiteral("request_log_messages"), QStringLiteral("v")});
        _clock.start();
        return true;
    }
    ~MpvSide()
    {
        if (_sock.state() == QLocalSocket::ConnectedState) {
            send({QStringLiteral("quit")});
            _sock.waitForBytesWritten(1000);
        }
        if (!_proc.waitForFinished(5000))
            _proc.kill();
    }

    double zap(const QString &url)
    {
        _sock.readAll(); // what came before is not about this zap
        const qint64 t0 = _clock.nsecsElapsed();
        send({QStringLiteral("loadfile"), url, QStringLiteral("replace"), QStringLiteral("pause=no")});
        QByteArray buf;
        while (_clock.nsecsElapsed() - t0 < 20'000'000'000LL) {
            if (!_sock.waitForReadyRead(100))
                continue;
            buf += _sock.readAll();
            qsizetype nl;
            while ((nl = buf.indexOf('\n')) >= 0) {
                const QJsonObject ev = QJsonDocument::fromJson(buf.left(nl)).object();
                buf.remove(0, nl + 1);
                if (ev.value(QLatin1String("event")) == QLatin1String("log-message")
                    && ev.value(QLatin1String("text")).toString().startsWith(QLatin1String("first video frame after restart shown")))
                    return double(_clock.nsecsElapsed() - t0) / 1e6;
            }
        }
        return -1;
    }
    void pause() { send({QStringLiteral("set_property"), QStringLiteral("pause"), true}); }

private:
    void send(const QJsonArray &command)
    {
        _sock.write(QJsonDocument(QJsonObject{{QStringLiteral("command"), command}}).toJson(QJsonDocument::Compact) + '\n');
        _sock.flush();
    }
    QProcess _proc;
    QLocalSocket _sock;
    QElapsedTimer _clock;
};

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 1 ? std::max(2, atoi(argv[1])) : 10;
    auto config = qztest::isolateConfig();

    DemoPanel panel;
    if (!panel.start()) {
        std::fprintf(stderr, "bench_zap: the demo panel did not start\n");
        return 1;
    }
    // Fixed channels of the demo catalogue on the account with four
    // connections: each player holds one while the other zaps.
    const QJsonObject special = panel.info()[QLatin1String("special")].toObject();
    QStringList urls;
    for (const char *key : {"news", "sport_1080p", "kids", "world_news", "multi_audio"})
        urls << panel.base() + QStringLiteral("/live/multi/multi/%1.ts").arg(special[QLatin1String(key)].toInteger());

    QQuickView view;
    view.setTitle(QStringLiteral("engine"));
    view.setColor(Qt::black);
    view.setGeometry(0, 0, 1280, 720);
    QzHostContext ctx;
    ctx.window = &view;
    ctx.engine = view.engine();
    Host::get().attach(ctx);
    view.show();

    EngineSide engine(view);
    MpvSide mpv;
    if (!mpv.start(config->path() + QStringLiteral("/mpv.sock"))) {
        std::fprintf(stderr, "bench_zap: the mpv program did not start\n");
        return 1;
    }
    // Warm-up on both: media generated, caches filled, outputs made.
    engine.zap(urls[0]);
    engine.pause();
    mpv.zap(urls[0]);
    mpv.pause();

    QList<double> e, m, ratio;
    int over11 = 0, over15 = 0;
    std::printf("round  channel  engine ms  mpv ms  engine/mpv\n");
    for (int i = 0; i < rounds; ++i) {
        const QString url = urls[(i + 1) % urls.size()];
        double te, tm;
        // Alternate which zaps first.
        if (i % 2) {
            tm = mpv.zap(url);
            mpv.pause();
            te = engine.zap(url);
            engine.pause();
        } else {
            te = engine.zap(url);
            engine.pause();
            tm = mpv.zap(url);
            mpv.pause();
        }
        if (te < 0 || tm < 0) {
            std::printf("%5d  %7lld  %s\n", i + 1, qlonglong((i + 1) % urls.size()), "no frame in 20 s");
            continue;
        }
        e << te;
        m << tm;
        ratio << te / tm;
        over11 += te / tm > 1.1;
        over15 += te / tm > 1.5;
        std::printf("%5d  %7lld  %9.0f  %6.0f  %10.2f\n", i + 1, qlonglong((i + 1) % urls.size()), te, tm, te / tm);
    }
    if (e.isEmpty())
        return 1;
    std::printf("zap to a frame on screen, %lld rounds: engine median %.0f ms, mpv median %.0f ms: %.2fx "
                "(round ratios %.2f..%.2f, %d above 1.1, %d above 1.5); goal <= 1.1x, no round above 1.5x\n",
                qlonglong(e.size()), median(e), median(m), median(e) / median(m),
                *std::min_element(ratio.begin(), ratio.end()), *std::max_element(ratio.begin(), ratio.end()), over11,
                over15);
    return 0;
}
