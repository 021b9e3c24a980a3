// Zap time, like for like, in one run: the live TV player in its window (the
// real screen, opened through showPlayer and driven by key presses), the bare
// engine in a window of its own, and the mpv program kept running in its own
// window (--vo=gpu), all fed the same demo live channels in the same order.
//
// How each time is taken (one monotonic clock in this process):
//   player, arrow: from the Down key press sent to the window to the first
//     buffer swap of that window that shows a newly drawn frame of the new
//     stream;
//   player, digits: the same from the press of the number's last digit (this
//     includes the 1.5 s the player waits for a further digit);
//   engine: the same from open();
//   mpv: from writing "loadfile <address> replace" to its IPC socket to its
//     own "first video frame after restart shown" read back over the socket.
// "Which frame is the new stream's first" comes from libmpv itself on every
// side: the same log message, which libmpv writes once that frame has been
// displayed (by mpv's window) or drawn into the picture (the engine's render
// output; the window's next swap with a newly drawn frame puts it on screen).
// Each zap starts from a playing channel while the other players are paused,
// and every side zaps at the same point of the second in a round (the demo's
// channels are paced on the wall clock).
//
// Then, on the player alone: how long the old stream's connection stays open
// after a zap, read from the demo provider's list of open streams.
//
//   build/bin/bench_zap [rounds]   (60 when not given; ./qz bench runs it under Xvfb)

#include "appwindow.h"
#include "demopanel.h"
#include "items.h"
#include "testenv.h"
#include "tvtest.h"

#include "core/memory.h"
#include "core/services.h"
#include "features/player/player_router.h"
#include "features/player/tv_state.h"
#include "platform/host_services.h"
#include "playback/engine.h"
#include "playback/engine_video.h"
#include "provider/xtream_client.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <mpv/client.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <clocale>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

QElapsedTimer g_clock;
bool g_trace = false;

qint64 nowNs()
{
    return g_clock.nsecsElapsed();
}

// The monotonic clock in ms: the times of a traced zap's lines.
double monoMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// One line of libmpv's log as heard during a traced zap.
struct Heard {
    double monoMs;
    QString text;
};

void printTrace(const char *side, double t0Mono, const QList<Heard> &heard)
{
    std::printf("    %s:\n", side);
    for (const Heard &h : heard) {
        if (h.monoMs >= t0Mono)
            std::printf("      %7.1f  %s\n", h.monoMs - t0Mono, qPrintable(h.text.trimmed().left(110)));
    }
}

// Runs the event loop for ms, or until done() holds (looked at every 2 ms).
bool spin(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// The demo's channels run on the wall clock: a viewer who joins gets the
// last second at once, then the stream in real time, so the time to a first
// picture depends on where in the second a zap starts. Every side of a round
// starts at the same point of the second.
void waitForPhase(int ms)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 wait = (ms - now % 1000 + 1000) % 1000;
    if (wait < 20)
        wait += 1000;
    const qint64 until = now + wait;
    spin([until] { return QDateTime::currentMSecsSinceEpoch() >= until - 3; }, 2000);
    while (QDateTime::currentMSecsSinceEpoch() < until)
        ;
}

// Resident memory of this process, in MiB.
double rssMiB()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    return statm.open(QIODevice::ReadOnly) ? statm.readAll().split(' ').value(1).toDouble() * 4096 / 1048576.0 : 0;
}

double median(QList<double> v)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// One engine's picture in a window: the window's swaps (recorded on the
// render thread with the count of frames drawn so far) and libmpv's word on
// the first frame of each new stream, heard by a second client on the same
// player (it changes nothing of what the engine does).
class FrameWatch
{
public:
    FrameWatch(QQuickWindow &window, MpvEngine &engine, std::shared_ptr<MpvVideoSink> sink) : _sink(std::move(sink))
    {
        _swapped = QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [this] {
            std::lock_guard g(_lock);
            const quint64 drawn = _sink->drawn.load();
            if (_swaps.isEmpty() || _swaps.last().second != drawn)
                _swaps.append({nowNs(), drawn});
            if (_swaps.size() > 4096)
                _swaps.remove(0, 2048);
        }, Qt::DirectConnection);
        _spy = mpv_create_client(engine.core()->handle, "bench");
        mpv_request_log_messages(_spy, g_trace ? "debug" : "v");
        _listener = std::thread([this] { listen(); });
    }
    ~FrameWatch()
    {
        QObject::disconnect(_swapped);
        _stop = true;
        mpv_wakeup(_spy);
        _listener.join();
        mpv_destroy(_spy);
    }
    void arm()
    {
        std::lock_guard g(_lock);
        _shownFrame = 0;
        _heard.clear();
    }
    // The log heard since arm(), and the swaps, as trace lines.
    QList<Heard> heard()
    {
        std::lock_guard g(_lock);
        QList<Heard> out = _heard;
        _heard.clear();
        const double offset = monoMs() - double(nowNs()) / 1e6;
        for (const auto &[at, drawn] : std::as_const(_swaps))
            out.append({double(at) / 1e6 + offset, QStringLiteral("(swap, frames drawn %1)").arg(drawn)});
        std::sort(out.begin(), out.end(), [](const Heard &a, const Heard &b) { return a.monoMs < b.monoMs; });
        return out;
    }
    // ms from t0 to the first swap that shows the new stream's first frame; -1 after 20 s.
    double waitFrom(qint64 t0)
    {
        double result = -1;
        spin([&] {
            std::lock_guard g(_lock);
            for (const auto &[at, drawn] : std::as_const(_swaps)) {
                if (_shownFrame && at > t0 && drawn >= _shownFrame) {
                    result = double(at - t0) / 1e6;
                    return true;
                }
            }
            return false;
        }, 20000);
        return result;
    }

private:
    void listen()
    {
        while (!_stop) {
            mpv_event *ev = mpv_wait_event(_spy, 1);
            if (!ev || ev->event_id != MPV_EVENT_LOG_MESSAGE)
                continue;
            const auto *m = static_cast<mpv_event_log_message *>(ev->data);
            if (g_trace) {
                std::lock_guard g(_lock);
                _heard.append({monoMs(), QStringLiteral("[%1] %2").arg(QString::fromUtf8(m->prefix), QString::fromUtf8(m->text))});
            }
            if (qstrncmp(m->text, "first video frame after restart shown", 37) != 0)
                continue;
            // libmpv says so once the frame has been drawn; the render thread
            // counts it right after drawing.
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::lock_guard g(_lock);
            _shownFrame = _sink->drawn.load();
        }
    }

    std::shared_ptr<MpvVideoSink> _sink;
    QMetaObject::Connection _swapped;
    mpv_handle *_spy = nullptr;
    std::thread _listener;
    std::atomic<bool> _stop{false};
    std::mutex _lock;
    QList<std::pair<qint64, quint64>> _swaps;
    quint64 _shownFrame = 0;
    QList<Heard> _heard;
};

// The mpv program in its own window, driven over its JSON IPC, with the
// engine's own options (engine.cpp) so both do the same work; only the video
// output differs.
class MpvSide
{
public:
    bool start(const QString &socketPath)
    {
        _proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        _proc.setStandardOutputFile(QProcess::nullDevice());
        const QString lavf = QStringLiteral("seg_max_retry=5,strict=experimental,allowed_extensions=ALL,"
                                            "protocol_whitelist=[udp,rtp,tcp,tls,data,file,http,https,crypto]");
        const QStringList args = {
            QStringLiteral("--no-config"), QStringLiteral("--terminal=no"), QStringLiteral("--idle=yes"),
            QStringLiteral("--force-window=yes"), QStringLiteral("--geometry=1280x720+0+0"), QStringLiteral("--vo=gpu"),
            QStringLiteral("--gpu-context=x11egl"), QStringLiteral("--gpu-sw=yes"), QStringLiteral("--ao=null"),
            QStringLiteral("--hwdec=auto"), QStringLiteral("--keep-open=yes"), QStringLiteral("--audio-display=no"),
            QStringLiteral("--network-timeout=5"), QStringLiteral("--scale=bilinear"), QStringLiteral("--dscale=bilinear"),
            QStringLiteral("--dither=no"), QStringLiteral("--correct-downscaling=no"),
            QStringLiteral("--linear-downscaling=no"), QStringLiteral("--sigmoid-upscaling=no"),
            QStringLiteral("--hdr-compute-peak=no"), QStringLiteral("--cache=yes"), QStringLiteral("--cache-on-disk=yes"),
            QStringLiteral("--cache-dir=") + QDir::tempPath(), QStringLiteral("--hr-seek=yes"),
            QStringLiteral("--hr-seek-framedrop=no"), QStringLiteral("--subs-with-matching-audio=yes"),
            QStringLiteral("--osc=no"), QStringLiteral("--osd-level=0"), QStringLiteral("--demuxer-max-bytes=16777216"),
            QStringLiteral("--demuxer-max-back-bytes=2097152"), QStringLiteral("--demuxer-readahead-secs=20"),
            QStringLiteral("--demuxer-lavf-o=") + lavf, QStringLiteral("--sub-ass=no"), QStringLiteral("--sub-visibility=no"),
            QStringLiteral("--secondary-sub-visibility=no"), QStringLiteral("--ytdl=no"), QStringLiteral("--load-scripts=no"),
            QStringLiteral("--input-default-bindings=no"), QStringLiteral("--demuxer-lavf-format=mpegts"),
            QStringLiteral("--user-agent=QZPlayer"), QStringLiteral("--input-ipc-server=") + socketPath};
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
        send({QStringLiteral("request_log_messages"), QString::fromLatin1(g_trace ? "debug" : "v")});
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
        heard.clear();
        const qint64 t0 = nowNs();
        t0Mono = monoMs();
        send({QStringLiteral("loadfile"), url, QStringLiteral("replace"), QStringLiteral("pause=no")});
        double result = -1;
        QByteArray buf;
        spin([&] {
            buf += _sock.readAll();
            qsizetype nl;
            while ((nl = buf.indexOf('\n')) >= 0) {
                const QJsonObject ev = QJsonDocument::fromJson(buf.left(nl)).object();
                buf.remove(0, nl + 1);
                if (g_trace && ev.value(QLatin1String("event")) == QLatin1String("log-message"))
                    heard.append({monoMs(), QStringLiteral("[%1] %2").arg(ev.value(QLatin1String("prefix")).toString(),
                                                                          ev.value(QLatin1String("text")).toString())});
                if (ev.value(QLatin1String("event")) == QLatin1String("log-message")
                    && ev.value(QLatin1String("text")).toString().startsWith(
                        QLatin1String("first video frame after restart shown"))) {
                    result = double(nowNs() - t0) / 1e6;
                    return true;
                }
            }
            return false;
        }, 20000);
        return result;
    }
    void pause() { send({QStringLiteral("set_property"), QStringLiteral("pause"), true}); }
    // The log read back during the last zap (with --trace), and when it began.
    QList<Heard> heard;
    double t0Mono = 0;
    void stop() { send({QStringLiteral("stop")}); }

private:
    void send(const QJsonArray &command)
    {
        _sock.write(QJsonDocument(QJsonObject{{QStringLiteral("command"), command}}).toJson(QJsonDocument::Compact) + '\n');
        _sock.flush();
    }
    QProcess _proc;
    QLocalSocket _sock;
};

// GET of a path on 127.0.0.1:port with a plain socket (from any thread): the body.
QByteArray httpGet(int port, const char *path)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    QByteArray out;
    if (::connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0) {
        const QByteArray req = QByteArray("GET ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        if (::send(fd, req.constData(), size_t(req.size()), 0) == req.size()) {
            char buf[4096];
            ssize_t n;
            while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
                out.append(buf, n);
        }
    }
    ::close(fd);
    const qsizetype body = out.indexOf("\r\n\r\n");
    return body < 0 ? QByteArray() : out.mid(body + 4);
}

} // namespace

int main(int argc, char **argv)
{
    // The player's memory settings, made as the player makes them: before
    // the first thread, or the one heap for all threads would not hold.
    qz::keepMemoryReturnable();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    g_clock.start();
    int rounds = 60;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--help" || a == "-h") {
            std::printf("usage: bench_zap [--trace] [rounds]\n"
                        "  rounds   zaps on each side (60 when not given, at least 4)\n"
                        "  --trace  after each bare engine and mpv zap, what libmpv logged at level debug\n"
                        "           and (engine) the window's swaps that showed a new frame, in ms from\n"
                        "           the zap's start\n");
            return 0;
        }
        if (a == "--trace")
            g_trace = true;
        else
            rounds = std::max(4, a.toInt());
    }
    qztest::TestServices env;

    DemoPanel panel;
    if (!panel.start()) {
        std::fprintf(stderr, "bench_zap: the demo panel did not start\n");
        return 1;
    }
    const int port = QUrl(panel.base()).port();
    // Fixed channels of the demo catalogue on the account with four
    // connections: every side holds one while another zaps.
    const qztest::DemoCatalogue demo = qztest::loadCatalogue(panel, QStringLiteral("multi"));
    QList<LiveChannel> channels;
    for (const char *key : {"news", "sport_1080p", "kids", "world_news", "multi_audio"})
        channels << demo.live.at(qztest::positionOf(demo.live, demo.id(key)));
    XtreamClient client(panel.base(), QStringLiteral("multi"), QStringLiteral("multi"));
    QStringList urls;
    for (const LiveChannel &c : channels)
        urls << client.liveUrl(c.streamId);

    // The player, as a user has it: the app's window, the player screen.
    env.services().get<PlayerRouter>().setEngineOptions({{QStringLiteral("ao"), QStringLiteral("null")}});
    qztest::AppWindow window(env.services());
    window.view().setGeometry(0, 0, 1280, 720);
    if (!window.show() || !spin([&] { return window.find(QStringLiteral("qzLoginScreen")); }, 20000)) {
        std::fprintf(stderr, "bench_zap: the app window did not come up\n");
        return 1;
    }
    PlayRequest request;
    request.client = &client;
    request.channels = channels;
    request.groups = qztest::groupsOf(demo.cats);
    env.services().get<PlayerRouter>().showPlayer(request);
    TvState *tv = nullptr;
    spin([&] {
        QQuickItem *p = window.find(QStringLiteral("tvPlayer"));
        tv = p ? qobject_cast<TvState *>(p->property("state").value<QObject *>()) : nullptr;
        return tv != nullptr;
    }, 20000);
    auto *playerVideo = qobject_cast<MpvVideo *>(window.find(QStringLiteral("mpvVideo")));
    if (!tv || !playerVideo) {
        std::fprintf(stderr, "bench_zap: the player did not open\n");
        return 1;
    }
    FrameWatch player(window.view(), *tv->engine(), playerVideo->sink());

    // The bare engine in a window of its own.
    QQuickView engineView;
    engineView.setTitle(QStringLiteral("engine"));
    engineView.setColor(Qt::black);
    engineView.setGeometry(0, 0, 1280, 720);
    engineView.show();
    MpvEngine engine;
    engine.setProp(QStringLiteral("ao"), QStringLiteral("null"));
    QQuickItem *engineItem = engine.view(true, engineView.contentItem());
    engineItem->setSize(QSizeF(1280, 720));
    auto bareWatch = std::make_unique<FrameWatch>(engineView, engine,
                                                  engineItem->findChild<MpvVideo *>(QStringLiteral("mpvVideo"))->sink());
    FrameWatch &bare = *bareWatch;

    MpvSide mpv;
    if (!mpv.start(env.dir() + QStringLiteral("/mpv.sock"))) {
        std::fprintf(stderr, "bench_zap: the mpv program did not start\n");
        return 1;
    }

    // Warm-up on every side: media made, caches filled, outputs created.
    spin([&] { return playerVideo->hasFrame(); }, 20000);
    tv->engine()->pause();
    bare.arm();
    engine.open(urls[0], true);
    bare.waitFrom(0);
    engine.pause();
    mpv.zap(urls[0]);
    mpv.pause();

    QList<double> arrow, digits, bareMs, mpvArrow, mpvDigits, mpvAll, ratioArrow;
    std::printf("round  to  player key ms  engine ms  mpv ms\n");
    for (int i = 0; i < rounds; ++i) {
        const int to = (i + 1) % int(channels.size());
        const int phase = (i * 377) % 1000;
        const bool byDigits = i % 2 == 1;
        const QString number = QString::number(channels.at(to).num);

        // The player: Down, or the channel's number.
        waitForPhase(phase - (byDigits ? 500 : 0) + 1000);
        player.arm();
        qint64 t0 = 0;
        if (byDigits) {
            for (QChar d : number) {
                t0 = nowNs();
                QTest::keyClick(&window.view(), Qt::Key(Qt::Key_0 + d.digitValue()));
            }
        } else {
            t0 = nowNs();
            QTest::keyClick(&window.view(), Qt::Key_Down);
        }
        const double tp = player.waitFrom(t0);
        tv->engine()->pause();

        waitForPhase(phase);
        bare.arm();
        const qint64 e0 = nowNs();
        const double e0Mono = monoMs();
        engine.open(urls[to], true);
        const double te = bare.waitFrom(e0);
        engine.pause();
        if (g_trace) {
            spin([] { return false; }, 100);
            std::printf("  round %d, engine %.0f ms\n", i + 1, te);
            printTrace("engine", e0Mono, bare.heard());
        }

        waitForPhase(phase);
        const double tm = mpv.zap(urls[to]);
        mpv.pause();
        if (g_trace) {
            std::printf("  round %d, mpv %.0f ms\n", i + 1, tm);
            printTrace("mpv", mpv.t0Mono, mpv.heard);
        }

        if (tp < 0 || te < 0 || tm < 0 || tv->channelId() != channels.at(to).streamId) {
            std::printf("%5d  %2d  no frame in 20 s\n", i + 1, to);
            continue;
        }
        (byDigits ? digits : arrow) << tp;
        (byDigits ? mpvDigits : mpvArrow) << tm;
        if (!byDigits)
            ratioArrow << tp / tm;
        bareMs << te;
        mpvAll << tm;
        std::printf("%5d  %2d  %s %6.0f  %9.0f  %6.0f\n", i + 1, to, byDigits ? "digits" : "arrow ", tp, te, tm);
    }

    // What the zaps leave: memory kept free in the heap right after the last
    // one (the decoders' frames, there for the next stream to take) and once
    // the streams have played a while, when it has gone back.
    const double afterZaps = rssMiB();
    spin([] { return false; }, 5000);
    const double settled = rssMiB();

    // How long the old stream's connection stays open after a zap (the
    // player alone on the account; the provider lists what is open). The
    // watcher's client goes first: libmpv ends a player only once every
    // client of it has gone, and the window's render thread would wait.
    bareWatch.reset();
    engine.dispose();
    mpv.stop();
    QList<double> closeMs;
    for (int i = 0; i < 15; ++i) {
        tv->engine()->play();
        spin([&] { return !tv->loading(); }, 20000);
        const QByteArray old = "live/" + QByteArray::number(tv->channelId()) + '"';
        std::atomic<qint64> gone{-1};
        const qint64 t0 = nowNs();
        std::thread poll([&] {
            for (int k = 0; k < 5000 && gone < 0; ++k) {
                const QByteArray body = httpGet(port, "/_demo/streams");
                if (!body.isEmpty() && !body.contains(old))
                    gone = nowNs();
                else
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        QTest::keyClick(&window.view(), Qt::Key_Down);
        spin([&] { return gone >= 0; }, 10000);
        poll.join();
        if (gone >= 0)
            closeMs << double(gone - t0) / 1e6;
    }

    auto range = [](const QList<double> &v) {
        return QStringLiteral("%1..%2").arg(*std::min_element(v.begin(), v.end()), 0, 'f', 0).arg(*std::max_element(v.begin(), v.end()), 0, 'f', 0);
    };
    if (arrow.isEmpty() || digits.isEmpty() || mpvAll.isEmpty())
        return 1;
    const double pa = median(arrow), pd = median(digits) - TvState::digitMs, ma = median(mpvArrow), md = median(mpvDigits);
    std::printf("\nkey press to the new channel's first frame on screen, medians:\n");
    std::printf("  player, arrow (%lld zaps): %.0f ms (%s); mpv, same rounds: %.0f ms: %.2fx (round ratios median %.2f)\n",
                qlonglong(arrow.size()), pa, qPrintable(range(arrow)), ma, pa / ma, median(ratioArrow));
    std::printf("  player, digits (%lld zaps): %.0f ms after the %lld ms wait for a further digit (%.0f in all); "
                "mpv, same rounds: %.0f ms: %.2fx\n",
                qlonglong(digits.size()), pd, qlonglong(TvState::digitMs), median(digits), md, pd / md);
    std::printf("  engine alone (%lld zaps): %.0f ms; mpv (%lld zaps): %.0f ms: %.2fx\n", qlonglong(bareMs.size()),
                median(bareMs), qlonglong(mpvAll.size()), median(mpvAll), median(bareMs) / median(mpvAll));
    std::printf("  goal: player <= 1.1x mpv\n");
    std::printf("resident memory after the last zap: %.0f MiB; 5 s later: %.0f MiB\n", afterZaps, settled);
    if (!closeMs.isEmpty())
        std::printf("old stream's connection open after the key press (provider's list, looked at every ~2 ms; the "
                    "provider notices a client leave within 20 ms), %lld zaps: median %.0f ms (%s)\n",
                    qlonglong(closeMs.size()), median(closeMs), qPrintable(range(closeMs)));
    delete engineItem;
    return 0;
}
