// Zap time: from open() to the first rendered frame of a demo live channel in
// a real window, median over many zaps, beside the mpv program's own time to
// its first frame on the same streams in the same run.
//
//   build/bin/bench_zap [zaps]     (needs a display: xvfb-run -a build/bin/bench_zap)

#include "demopanel.h"
#include "testenv.h"

#include "playback/engine.h"
#include "playback/engine_video.h"
#include "platform/host_services.h"

#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QEventLoop>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>

#include <algorithm>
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

// Waits for the first frame of the stream just opened: the old picture's
// size goes to 0 × 0 when it stops, then the new one is drawn.
double zap(MpvEngine &e, MpvVideo &video, const QString &url)
{
    QEventLoop loop;
    bool stopped = false;
    auto c1 = QObject::connect(&e, &MpvEngine::surfaceChanged, &loop, [&] {
        if (e.surfaceSize().isEmpty())
            stopped = true;
    });
    auto c2 = QObject::connect(&video, &MpvVideo::frameRendered, &loop, [&] {
        if (stopped && !e.surfaceSize().isEmpty())
            loop.quit();
    });
    QTimer::singleShot(20000, &loop, &QEventLoop::quit);
    QElapsedTimer t;
    t.start();
    e.open(url, true);
    if (e.surfaceSize().isEmpty())
        stopped = true;
    loop.exec();
    QObject::disconnect(c1);
    QObject::disconnect(c2);
    return t.elapsed();
}

// The mpv program on the same stream: its own log gives the time from
// opening the stream to its first frame shown; the wall time of the whole
// run (start, window, first frame, exit) comes beside it.
struct CliRun {
    double openToFrame = -1;
    double wall = -1;
};
CliRun mpvCli(const QString &url, const QString &logFile)
{
    CliRun out;
    QFile::remove(logFile);
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("mpv"), {QStringLiteral("--no-config"), QStringLiteral("--ao=null"),
                                    QStringLiteral("--hwdec=auto"), QStringLiteral("--frames=1"),
                                    QStringLiteral("--really-quiet"), QStringLiteral("--demuxer-lavf-format=mpegts"),
                                    QStringLiteral("--user-agent=QZPlayer"), QStringLiteral("--log-file=") + logFile, url});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return out;
    out.wall = t.elapsed();
    QFile f(logFile);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    static const QRegularExpression stamp(QStringLiteral("^\\[\\s*([0-9.]+)\\]"));
    double opened = -1;
    for (const QByteArray &raw : f.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        const auto m = stamp.match(line);
        if (!m.hasMatch())
            continue;
        const double at = m.captured(1).toDouble() * 1000.0;
        if (opened < 0 && line.contains(QLatin1String("] Opening ")))
            opened = at;
        if (opened >= 0 && line.contains(QLatin1String("first video frame after restart shown"))) {
            out.openToFrame = at - opened;
            break;
        }
    }
    return out;
}

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int zaps = argc > 1 ? std::max(2, atoi(argv[1])) : 20;
    qztest::TestServices env;

    DemoPanel panel;
    if (!panel.start()) {
        std::fprintf(stderr, "bench_zap: the demo panel did not start\n");
        return 1;
    }
    // Fixed channels of the demo catalogue (pattern channels of 640×360, the 1080p one), on
    // the account with four connections, so no zap waits for the previous one to end.
    QNetworkAccessManager nam;
    std::unique_ptr<QNetworkReply> info(nam.get(QNetworkRequest(QUrl(panel.base() + QStringLiteral("/_demo/info")))));
    QEventLoop wait;
    QObject::connect(info.get(), &QNetworkReply::finished, &wait, &QEventLoop::quit);
    wait.exec();
    const QJsonObject special = QJsonDocument::fromJson(info->readAll()).object()[QLatin1String("special")].toObject();
    QStringList urls;
    for (const char *key : {"news", "sport_1080p", "kids", "world_news", "multi_audio"})
        urls << panel.base() + QStringLiteral("/live/multi/multi/%1.ts").arg(special[QLatin1String(key)].toInteger());

    QQuickView view;
    view.resize(1280, 720);
    view.setColor(Qt::black);
    QzHostContext ctx;
    ctx.window = &view;
    ctx.engine = view.engine();
    Host::get().attach(ctx);
    view.show();

    MpvEngine engine;
    engine.setProp(QStringLiteral("ao"), QStringLiteral("null"));
    QQuickItem *item = engine.view(true, view.contentItem());
    item->setSize(QSizeF(1280, 720));
    auto *video = item->findChild<MpvVideo *>(QStringLiteral("mpvVideo"));

    zap(engine, *video, urls[0]); // warm-up: media generated, caches filled
    QList<double> engineMs, cliMs;
    for (int i = 0; i < zaps; ++i)
        engineMs << zap(engine, *video, urls[(i + 1) % urls.size()]);
    engine.dispose();
    QList<double> cliWall;
    const QString logFile = env.dir() + QStringLiteral("/mpv-cli.log");
    for (int i = 0; i < std::max(5, zaps / 2); ++i) {
        const CliRun run = mpvCli(urls[(i + 1) % urls.size()], logFile);
        if (run.openToFrame >= 0)
            cliMs << run.openToFrame;
        if (run.wall >= 0)
            cliWall << run.wall;
    }
    std::printf("engine: open -> first rendered frame, %lld zaps: median %.0f ms, min %.0f, max %.0f\n",
                qlonglong(engineMs.size()), median(engineMs), *std::min_element(engineMs.begin(), engineMs.end()),
                *std::max_element(engineMs.begin(), engineMs.end()));
    if (cliMs.isEmpty()) {
        std::printf("mpv CLI: no run finished\n");
    } else {
        std::printf("mpv CLI: stream opening -> first frame shown (its log), %lld runs: median %.0f ms, min %.0f, max %.0f\n",
                    qlonglong(cliMs.size()), median(cliMs), *std::min_element(cliMs.begin(), cliMs.end()),
                    *std::max_element(cliMs.begin(), cliMs.end()));
        std::printf("mpv CLI: whole run (start, window, first frame, exit): median %.0f ms\n", median(cliWall));
    }
    delete item;
    return 0;
}
