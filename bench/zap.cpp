// Zap time, like for like: the engine in a 1280 × 720 window beside the mpv
// program kept running in a 1280 × 720 window of its own (--vo=gpu), both
// fed the same demo live channels, alternated zap by zap in one run. Each
// zap starts from a playing channel while the other player is paused, and
// ends with the new channel's first frame on screen: for the engine the
// window's first buffer swap after the engine drew a frame of the new
// stream, for mpv its "first video frame after restart shown" (mpv waits
// for the frame to be displayed before it says so), received over its IPC.
// A zap starts at the same point of the second on both sides of a round.
//
//   build/bin/bench_zap [rounds]   (needs a display: ./qz bench runs it under Xvfb)
//   QZ_ZAP_LOG=/tmp/zap build/bin/bench_zap   also writes libmpv's own log of
//   each side (/tmp/zap-engine.log, /tmp/zap-mpv.log) to compare their steps

#include "demopanel.h"
#include "testenv.h"

#include "platform/host_services.h"
#include "playback/engine.h"
#include "playback/engine_video.h"

#include <QDateTime>
#include <QDir>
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
#include <mutex>
#include <thread>

#include <mpv/client.h>
#include <clocale>
#include <cstdio>

namespace {

// The demo provider's live channels run on the wall clock: a viewer who
// joins gets the last second at once, then the stream in real time, so how
// long the first picture takes depends on where in the second the zap
// starts. Both players zap at the same point of the second in a round.
// The UI thread keeps running meanwhile, as it does in the player: the
// paused engine's picture is still served.
void waitForPhase(int ms)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 wait = (ms - now % 1000 + 1000) % 1000;
    if (wait < 20)
        wait += 1000;
    const qint64 until = now + wait;
    QEventLoop loop;
    QTimer::singleShot(int(wait - 3), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
    while (QDateTime::currentMSecsSinceEpoch() < until)
        ; // the last few milliseconds exactly
}

double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// The engine, its picture in a window, and the window's swaps watched on the
// render thread. Which drawn frame is the new stream's first comes from the
// engine's own libmpv: a second client on the same player (it changes nothing
// of what the engine does) hears its "first video frame after restart shown",
// which libmpv says once that frame has been drawn into the engine's picture;
// the window's next swap that shows a newly drawn frame puts it on screen.
class EngineSide
{
public:
    explicit EngineSide(QQuickView &view)
    {
        _engine.setProp(QStringLiteral("ao"), QStringLiteral("null"));
        if (qEnvironmentVariableIsSet("QZ_ZAP_LOG")) // libmpv's own log, as the mpv side writes it
            _engine.setProp(QStringLiteral("log-file"), qEnvironmentVariable("QZ_ZAP_LOG") + QStringLiteral("-engine.log"));
        _item = _engine.view(true, view.contentItem());
        _item->setSize(QSizeF(1280, 720));
        _sink = _item->findChild<MpvVideo *>(QStringLiteral("mpvVideo"))->sink();
        _clock.start();
        QObject::connect(&view, &QQuickWindow::frameSwapped, &view, [this] {
            std::lock_guard g(_lock);
            const quint64 drawn = _sink->drawn.load();
            if (_swaps.isEmpty() || _swaps.last().second != drawn)
                _swaps.append({_clock.nsecsElapsed(), drawn});
            if (_swaps.size() > 4096)
                _swaps.remove(0, 2048);
        }, Qt::DirectConnection);
        _spy = mpv_create_client(_engine.core()->handle, "bench");
        mpv_request_log_messages(_spy, "v");
        _listener = std::thread([this] { listen(); });
    }
    ~EngineSide()
    {
        _stop = true;
        mpv_wakeup(_spy);
        _listener.join();
        mpv_destroy(_spy);
        delete _item;
        _engine.dispose();
    }

    // ms from open() to the new stream's first frame on screen; -1 on time-out.
    double zap(const QString &url)
    {
        {
            std::lock_guard g(_lock);
            _shownFrame = 0;
        }
        const qint64 t0 = _clock.nsecsElapsed();
        _engine.open(url, true);
        // The UI thread runs its event loop (the picture needs it) while the
        // listener waits for libmpv's word; the times come from the swaps
        // recorded on the render thread, not from these looks.
        double result = -1;
        QEventLoop loop;
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, &loop, [&] {
            std::lock_guard g(_lock);
            for (const auto &[at, drawn] : std::as_const(_swaps)) {
                if (_shownFrame && at > t0 && drawn >= _shownFrame) {
                    result = double(at - t0) / 1e6;
                    loop.quit();
                    return;
                }
            }
        });
        look.start(5);
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        return result;
    }
    void pause() { _engine.pause(); }

private:
    void listen()
    {
        while (!_stop) {
            mpv_event *ev = mpv_wait_event(_spy, 1);
            if (!ev || ev->event_id != MPV_EVENT_LOG_MESSAGE)
                continue;
            const auto *m = static_cast<mpv_event_log_message *>(ev->data);
            if (qstrncmp(m->text, "first video frame after restart shown", 37) != 0)
                continue;
            // libmpv says so once the frame has been drawn; the render
            // thread counts it right after drawing.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::lock_guard g(_lock);
            _shownFrame = _sink->drawn.load();
        }
    }

    MpvEngine _engine;
    QQuickItem *_item = nullptr;
    std::shared_ptr<MpvVideoSink> _sink;
    QElapsedTimer _clock;
    mpv_handle *_spy = nullptr;
    std::thread _listener;
    std::atomic<bool> _stop{false};
    std::mutex _lock;
    QList<std::pair<qint64, quint64>> _swaps; // time of each swap that shows a newly drawn frame
    quint64 _shownFrame = 0;
};

// The mpv program in its own window, driven over its JSON IPC.
class MpvSide
{
public:
    bool start(const QString &socketPath)
    {
        _proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _proc.setStandardOutputFile(QProcess::nullDevice());
        // The engine's own options (engine.cpp), so both do the same work;
        // only the video output differs: mpv's own window instead of the
        // render API. ("subs-fallback", which this libmpv does not know and
        // the engine's setting of which fails quietly, is left out.)
        const QString lavf = QStringLiteral("seg_max_retry=5,strict=experimental,allowed_extensions=ALL,"
                                            "protocol_whitelist=[udp,rtp,tcp,tls,data,file,http,https,crypto]");
        QStringList args = {
            QStringLiteral("--no-config"), QStringLiteral("--terminal=no"), QStringLiteral("--idle=yes"),
            QStringLiteral("--force-window=yes"), QStringLiteral("--geometry=1280x720+0+0"), QStringLiteral("--vo=gpu"),
            QStringLiteral("--gpu-context=x11egl"), QStringLiteral("--gpu-sw=yes"), QStringLiteral("--ao=null"),
            QStringLiteral("--hwdec=auto"), QStringLiteral("--keep-open=yes"), QStringLiteral("--audio-display=no"),
            QStringLiteral("--network-timeout=5"), QStringLiteral("--scale=bilinear"), QStringLiteral("--dscale=bilinear"),
            QStringLiteral("--dither=no"), QStringLiteral("--correct-downscaling=no"),
            QStringLiteral("--linear-downscaling=no"), QStringLiteral("--sigmoid-upscaling=no"),
            QStringLiteral("--hdr-compute-peak=no"), QStringLiteral("--cache=yes"), QStringLiteral("--cache-on-disk=yes"),
            QStringLiteral("--cache-dir=") + QDir::tempPath(), QStringLiteral("--hr-seek=yes"),
            QStringLiteral("--hr-seek-framedrop=no"),
            QStringLiteral("--subs-with-matching-audio=yes"), QStringLiteral("--osc=no"), QStringLiteral("--osd-level=0"),
            QStringLiteral("--demuxer-max-bytes=16777216"), QStringLiteral("--demuxer-max-back-bytes=2097152"),
            QStringLiteral("--demuxer-readahead-secs=20"), QStringLiteral("--demuxer-lavf-o=") + lavf,
            QStringLiteral("--sub-ass=no"), QStringLiteral("--sub-visibility=no"),
            QStringLiteral("--secondary-sub-visibility=no"), QStringLiteral("--ytdl=no"), QStringLiteral("--load-scripts=no"),
            QStringLiteral("--input-default-bindings=no"), QStringLiteral("--demuxer-lavf-format=mpegts"),
            QStringLiteral("--user-agent=QZPlayer"), QStringLiteral("--input-ipc-server=") + socketPath};
        if (qEnvironmentVariableIsSet("QZ_ZAP_LOG"))
            args << QStringLiteral("--log-file=") + qEnvironmentVariable("QZ_ZAP_LOG") + QStringLiteral("-mpv.log");
        _proc.start(QStringLiteral("mpv"), args);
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
        // Not a blocking wait: the engine's UI thread goes on meanwhile.
        double result = -1;
        QByteArray buf;
        QEventLoop loop;
        const auto c = QObject::connect(&_sock, &QLocalSocket::readyRead, &loop, [&] {
            buf += _sock.readAll();
            qsizetype nl;
            while ((nl = buf.indexOf('\n')) >= 0) {
                const QJsonObject ev = QJsonDocument::fromJson(buf.left(nl)).object();
                buf.remove(0, nl + 1);
                if (result < 0 && ev.value(QLatin1String("event")) == QLatin1String("log-message")
                    && ev.value(QLatin1String("text")).toString().startsWith(QLatin1String("first video frame after restart shown"))) {
                    result = double(_clock.nsecsElapsed() - t0) / 1e6;
                    loop.quit();
                }
            }
        });
        QTimer::singleShot(20000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(c);
        return result;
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
    qztest::TestServices env;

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
    if (!mpv.start(env.dir() + QStringLiteral("/mpv.sock"))) {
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
        const int phase = (i * 377) % 1000;
        double te, tm;
        // Alternate which zaps first.
        if (i % 2) {
            waitForPhase(phase);
            tm = mpv.zap(url);
            mpv.pause();
            waitForPhase(phase);
            te = engine.zap(url);
            engine.pause();
        } else {
            waitForPhase(phase);
            te = engine.zap(url);
            engine.pause();
            waitForPhase(phase);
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
