// The shared channel list of a big provider on the user-interface thread:
// how long the thread is held up while the list loads through liveAll and
// while it is freed again (a 1 ms timer on the thread records the longest gap
// between its ticks), and what the process keeps of it: resident memory
// before the load, with the list, and after the list was given back (right
// away and once it is back within 20 MiB of before, at most 10 s later).
// Three rounds per size, as the list is fetched again every minute.
//   build/bin/bench_liveall [CHANNELS]   (100 000 and 200 000 when not given)
#include "provider/xtream_client.h"
#include "core/clock.h"
#include "core/dispose.h"
#include "core/memory.h"
#include "demopanel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

double residentMiB()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(1).toDouble() * 4096 / 1048576.0;
}

// The longest gap between ticks of a 1 ms timer on this thread while it runs.
class GapMeter
{
public:
    GapMeter()
    {
        _timer.setTimerType(Qt::PreciseTimer);
        _timer.setInterval(1);
        QObject::connect(&_timer, &QTimer::timeout, [this] {
            _worst = std::max(_worst, _tick.restart());
        });
    }
    void start()
    {
        _worst = 0;
        _tick.start();
        _timer.start();
    }
    qint64 stop()
    {
        _worst = std::max(_worst, _tick.elapsed());
        _timer.stop();
        return _worst;
    }

private:
    QTimer _timer;
    QElapsedTimer _tick;
    qint64 _worst = 0;
};

// Runs the event loop until done() or ms have passed, deferred deletions
// included (as the application's own event loop does them).
void spin(const std::function<bool()> &done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

int measure(const QString &channels)
{
    DemoPanel panel({QStringLiteral("--channels"), channels});
    if (!panel.start(180000)) {
        std::fprintf(stderr, "bench_liveall: the demo provider did not start\n");
        return 2;
    }
    std::printf("liveAll of %s channels over loopback (the player's process settings; median figures of 3 rounds follow each):\n",
                qPrintable(channels));
    GapMeter gap;
    QList<double> before, loaded, released, settled, settleMs;
    QList<qint64> loadMs, loadGap, freeGap;
    for (int round = 0; round < 3; ++round) {
        spin([] { return false; }, 300); // whatever the last round left to do
        before << residentMiB();
        auto *client = new XtreamClient(panel.base(), QStringLiteral("demo"), QStringLiteral("demo"), nullptr,
                                        [](QString, QString) -> QCoro::Task<> { co_return; });
        std::optional<QList<LiveChannel>> list;
        bool failed = false;
        QElapsedTimer t;
        t.start();
        gap.start();
        qz::whenDone(client->liveAll(), [&](const QList<LiveChannel> &l) { list = l; },
                     [&](const std::exception &e) {
                         std::fprintf(stderr, "bench_liveall: %s\n", e.what());
                         failed = true;
                     });
        spin([&] { return list.has_value() || failed; }, 120000);
        loadGap << gap.stop();
        loadMs << t.elapsed();
        if (!list)
            return 1;
        const qsizetype size = list->size();
        loaded << residentMiB();

        // Given back the way the player gives it back: the client and every
        // holder of the list let go; the last one frees it off this thread.
        gap.start();
        delete client;
        qz::disposeOffThread(std::move(*list));
        list.reset();
        spin([] { return false; }, 100);
        freeGap << gap.stop();
        released << residentMiB();
        QElapsedTimer settle;
        settle.start();
        double now = released.last();
        while (now > before.last() + 20 && settle.elapsed() < 10000) {
            spin([] { return false; }, 250);
            now = residentMiB();
        }
        settled << now;

        settleMs << double(settle.elapsed());
        std::printf("  round %d: %lld channels in %lld ms, longest UI gap %lld ms loading, %lld ms freeing; "
                    "RSS %.0f MiB before, %.0f with the list, %.0f right after release, %.0f after %.1f s\n",
                    round + 1, qint64(size), loadMs.last(), loadGap.last(), freeGap.last(), before.last(), loaded.last(),
                    released.last(), now, settleMs.last() / 1000);
    }
    auto median = [](auto l) {
        std::sort(l.begin(), l.end());
        return l[l.size() / 2];
    };
    double worstKept = 0;
    for (int i = 0; i < settled.size(); ++i)
        worstKept = std::max(worstKept, settled[i] - before[i]);
    QList<double> held;
    for (int i = 0; i < loaded.size(); ++i)
        held << loaded[i] - before[i];
    std::printf("  load %lld ms; longest UI gap %lld ms (goal <= 16) loading, %lld ms freeing; "
                "list held: +%.0f MiB; kept after release: +%.0f MiB at most (goal <= 20 within 10 s)\n",
                median(loadMs), *std::max_element(loadGap.begin(), loadGap.end()),
                *std::max_element(freeGap.begin(), freeGap.end()), median(held), worstKept);
    std::fflush(stdout);
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    qz::keepMemoryReturnable(); // as the player does at start
    QCoreApplication app(argc, argv);
    bool ok = false;
    if (argc > 1 && QString::fromLocal8Bit(argv[1]).toInt(&ok) > 0 && ok)
        return measure(QString::fromLocal8Bit(argv[1]));
    int rc = 0;
    for (const char *n : {"100000", "200000"})
        rc |= measure(QString::fromLatin1(n));
    return rc;
}
