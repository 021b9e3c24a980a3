// How long the UI thread is held up by the log and by the end of a player:
// a 1 ms ticker on the UI thread records the longest time between two of its
// ticks while (1) 1000 lines are logged with the log file on, all at once and
// in bursts of 10 per turn of the event loop, (2) a playing engine with its
// picture in a window is destroyed, (3) an engine whose server never answers
// is destroyed while it opens. Each figure by the wall clock, and beside it
// without the time the thread waited for a CPU (the machine's load).
//
//   build/bin/bench_ui_stall [rounds]   (needs a display: ./qz bench runs it under Xvfb)

#include "demopanel.h"
#include "testenv.h"
#include "uigap.h"

#include "app/log_wiring.h"
#include "core/diag.h"
#include "platform/host_services.h"
#include "playback/engine.h"
#include "playback/engine_video.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickView>
#include <QTcpServer>
#include <QTimer>

#include <algorithm>
#include <clocale>
#include <cstdio>

namespace {

struct Gap {
    double wallMs = 0;
    double ownMs = 0;
};

class LogDir : public QzAppChannel
{
public:
    QString dir;
    QVariant invoke(const QString &method, const QVariant &) override
    {
        return method == QLatin1String("logDir") ? QVariant(dir) : QVariant();
    }
};

void spin(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

template<typename Pred>
bool waitFor(Pred done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        spin(5);
    return done();
}

Gap measure(const std::function<void()> &work, int settleMs)
{
    UiGapMeter meter;
    meter.start();
    spin(20);
    work();
    spin(settleMs);
    meter.stop();
    return {meter.longestWallUs() / 1000.0, meter.longestOwnUs() / 1000.0};
}

Gap logAtOnce()
{
    return measure([] {
        for (int i = 0; i < 1000; ++i)
            Diag::add(QStringLiteral("bench line %1 mpv info cplayer: some text of a usual length").arg(i));
    }, 300);
}

Gap logInBursts()
{
    UiGapMeter meter;
    meter.start();
    int left = 100;
    QEventLoop loop;
    QTimer burst;
    QObject::connect(&burst, &QTimer::timeout, &loop, [&] {
        for (int i = 0; i < 10; ++i)
            Diag::add(QStringLiteral("bench burst line %1 mpv info cplayer: some text of a usual length").arg(i));
        if (--left == 0)
            loop.quit();
    });
    burst.start(2);
    loop.exec();
    spin(300);
    meter.stop();
    return {meter.longestWallUs() / 1000.0, meter.longestOwnUs() / 1000.0};
}

Gap destroyPlaying(QQuickView &view, const QString &url)
{
    auto *engine = new MpvEngine;
    engine->setProp(QStringLiteral("ao"), QStringLiteral("null"));
    QQuickItem *item = engine->view(true, view.contentItem());
    item->setSize(QSizeF(1280, 720));
    auto *video = item->findChild<MpvVideo *>(QStringLiteral("mpvVideo"));
    engine->open(url, true);
    if (!video || !waitFor([&] { return video->hasFrame(); }, 20000))
        std::fprintf(stderr, "bench_ui_stall: no picture\n");
    spin(1000);
    return measure([&] {
        delete item;
        engine->dispose();
        delete engine;
    }, 1500);
}

Gap destroyOpening(const QString &url)
{
    auto *engine = new MpvEngine;
    engine->setProp(QStringLiteral("ao"), QStringLiteral("null"));
    engine->open(url, true);
    spin(500);
    return measure([&] {
        engine->dispose();
        delete engine;
    }, 1500);
}

void report(const char *what, QList<Gap> g)
{
    QList<double> wall, own;
    for (const Gap &x : g) {
        wall << x.wallMs;
        own << x.ownMs;
    }
    std::sort(wall.begin(), wall.end());
    std::sort(own.begin(), own.end());
    std::printf("%-46s longest UI-thread gap: median %6.1f ms, worst %6.1f ms | without CPU wait: median %6.1f, worst %6.1f\n",
                what, wall[wall.size() / 2], wall.last(), own[own.size() / 2], own.last());
}

} // namespace

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    std::setlocale(LC_NUMERIC, "C");
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    qztest::TestServices env;

    LogDir channel;
    channel.dir = env.dir() + QStringLiteral("/logs");
    QDir().mkpath(channel.dir);
    QQuickView view;
    view.resize(1280, 720);
    view.setColor(Qt::black);
    QzHostContext ctx;
    ctx.window = &view;
    ctx.engine = view.engine();
    ctx.channel = &channel;
    Host::get().attach(ctx);
    qz::wireLog(); // the file writer, as start-up wires it
    QCoro::waitFor(Diag::init());
    view.show();

    DemoPanel panel;
    if (!panel.start()) {
        std::fprintf(stderr, "bench_ui_stall: the demo panel did not start\n");
        return 1;
    }
    const QString live = panel.base() + QStringLiteral("/live/multi/multi/%1.ts")
                             .arg(panel.info()[QLatin1String("special")].toObject()[QLatin1String("news")].toInteger());
    QTcpServer silent; // takes connections and never answers
    silent.listen(QHostAddress::LocalHost, 0);
    const QString never = QStringLiteral("http://127.0.0.1:%1/live/u/p/1.ts").arg(silent.serverPort());

    QList<Gap> once, bursts, playing, opening;
    for (int i = 0; i < rounds; ++i) {
        once << logAtOnce();
        bursts << logInBursts();
        playing << destroyPlaying(view, live);
        opening << destroyOpening(never);
    }
    std::printf("%d rounds\n", rounds);
    report("1000 log lines at once (file on):", once);
    report("1000 log lines, 10 per turn (file on):", bursts);
    report("destroying a playing engine with its picture:", playing);
    report("destroying an engine whose server is silent:", opening);
    return 0;
}
