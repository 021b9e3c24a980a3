// How long the user-interface thread is held up while the shared channel
// list of a big provider loads through liveAll: a 1 ms timer on that thread
// records the longest gap between its ticks.
//   build/bin/bench_liveall [CHANNELS]   (the demo provider with that many;
//   100 000 and 200 000 when not given)
#include "provider/xtream_client.h"
#include "core/clock.h"
#include "demopanel.h"
#include "core/store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

namespace {

int measure(QCoreApplication &app, const QString &channels)
{
    DemoPanel panel({QStringLiteral("--channels"), channels});
    if (!panel.start(120000)) {
        std::fprintf(stderr, "bench_liveall: the demo provider did not start\n");
        return 2;
    }
    QTemporaryDir dir;
    Store store(dir.path() + QStringLiteral("/prefs.json"));
    store.init();

    int runs = 0;
    qint64 worstGap = 0, worstTotal = 0, bestTotal = 1 << 30;
    qsizetype size = 0;
    QElapsedTimer tick, total;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    const bool trace = qEnvironmentVariableIsSet("QZ_BENCH_TRACE");
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const qint64 gap = tick.elapsed();
        if (trace && gap > 30)
            std::printf("  gap %lld ms ending at %lld ms\n", gap, total.elapsed());
        worstGap = std::max(worstGap, gap);
        tick.restart();
    });
    std::function<void()> once = [&] {
        auto *client = new XtreamClient(panel.base(), QStringLiteral("demo"), QStringLiteral("demo"), nullptr,
                                        [&store](QString a, QString p) { return store.setPanelPin(a, p); });
        total.start();
        tick.start();
        timer.start();
        qz::whenDone(
            client->liveAll(),
            [&, client](const QList<LiveChannel> &l) {
                const qint64 ms = total.elapsed();
                if (trace)
                    std::printf("  list at %lld ms\n", ms);
                worstGap = std::max(worstGap, tick.elapsed());
                timer.stop();
                worstTotal = std::max(worstTotal, ms);
                bestTotal = std::min(bestTotal, ms);
                size = l.size();
                delete client; // the list goes with the last holder: here
                if (++runs < 5)
                    QTimer::singleShot(50, once);
                else
                    app.quit();
            },
            [&](const std::exception &e) {
                std::fprintf(stderr, "bench_liveall: %s\n", e.what());
                app.exit(1);
            });
    };
    QTimer::singleShot(0, once);
    const int rc = app.exec();
    timer.stop();
    std::printf("liveAll of %lld channels over loopback: %lld..%lld ms; longest UI-thread gap %lld ms (5 runs)\n",
                qint64(size), bestTotal, worstTotal, worstGap);
    return rc;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    bool ok = false;
    if (argc > 1 && QString::fromLocal8Bit(argv[1]).toInt(&ok) > 0 && ok)
        return measure(app, QString::fromLocal8Bit(argv[1]));
    int rc = 0;
    for (const char *n : {"100000", "200000"})
        rc |= measure(app, QString::fromLatin1(n));
    return rc;
}
