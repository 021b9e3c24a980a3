// qzctl live end to end (a new process: sign of nothing, categories and the
// live stream list fetched, decoded, ordered by category and printed) beside
// node fetching the same two answers and parsing them with JSON.parse, over
// loopback from the demo provider; rounds alternate, medians of 5. Then the
// peak resident memory of qzctl for a 120 MB answer against its size.
//   build/bin/bench_qzctl [CHANNELS] [ROUNDS]   (100 000 channels, 5 rounds)
#include "demopanel.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

const char *kNode =
    "const http = require('http'); const base = process.argv[1];"
    "const get = (action) => new Promise((ok, fail) => http.get(base + '/player_api.php?username=demo&password=demo&action=' + action,"
    "  (r) => { const parts = []; r.on('data', (c) => parts.push(c)); r.on('end', () => ok(Buffer.concat(parts).toString('utf8'))); })"
    "  .on('error', fail));"
    "(async () => { const cats = JSON.parse(await get('get_live_categories'));"
    "  const live = JSON.parse(await get('get_live_streams')); console.log(cats.length + ' ' + live.length); })();";

double median(QList<double> l)
{
    std::sort(l.begin(), l.end());
    return l.isEmpty() ? 0 : l[l.size() / 2];
}

// Runs a program to its end with its output thrown away; its wall time in ms
// (-1 when it failed) and its peak resident memory (VmHWM, polled).
double timed(const QString &program, const QStringList &args, qint64 *peakKiB = nullptr)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    p.start(program, args);
    if (!p.waitForStarted())
        return -1;
    qint64 peak = 0;
    while (!p.waitForFinished(20)) {
        QFile status(QStringLiteral("/proc/%1/status").arg(p.processId()));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n'))
                if (line.startsWith("VmHWM:"))
                    peak = std::max(peak, line.simplified().split(' ').value(1).toLongLong());
        }
        if (t.elapsed() > 300000)
            return -1;
    }
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (peakKiB)
        *peakKiB = peak;
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 ? ms : -1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString channels = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("100000");
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;
    DemoPanel panel({QStringLiteral("--channels"), channels});
    if (!panel.start(180000)) {
        std::fprintf(stderr, "bench_qzctl: the demo provider did not start\n");
        return 2;
    }
    const QString qzctl = QStringLiteral(QZ_BIN_DIR_STR "/qzctl");
    const QStringList live{QStringLiteral("--server"), panel.base(), QStringLiteral("--user"), QStringLiteral("demo"),
                           QStringLiteral("--pass"), QStringLiteral("demo"), QStringLiteral("live")};
    // The demo provider makes its answers on the first request.
    timed(qzctl, live);
    std::printf("qzctl live of %s channels over loopback, %d alternated rounds:\n", qPrintable(channels), rounds);
    QList<double> ours, theirs, peaks;
    for (int r = 0; r < rounds; ++r) {
        qint64 peak = 0;
        const double a = timed(qzctl, live, &peak);
        peaks << double(peak) / 1024;
        const double b = timed(QStringLiteral("node"), {QStringLiteral("-e"), QString::fromLatin1(kNode), panel.base()});
        std::printf("  round %d: qzctl %.0f ms, node fetch + JSON.parse %.0f ms\n", r + 1, a, b);
        if (a < 0) {
            std::fprintf(stderr, "bench_qzctl: qzctl failed\n");
            return 1;
        }
        ours << a;
        if (b >= 0)
            theirs << b;
    }
    const double o = median(ours), n = median(theirs);
    std::printf("  qzctl live %.0f ms, node %.0f ms: %.2fx (goal <= 0.8); qzctl's peak %.0f MiB\n", o, n, n > 0 ? o / n : 0,
                median(peaks));

    // Peak memory for an answer of N bytes: the provider sends one valid JSON
    // answer of 120 MiB for the list.
    qint64 base = 0, peak = 0;
    timed(qzctl, QStringList(live.mid(0, 6)) << QStringLiteral("live-categories"), &base);
    bool ok = false;
    panel.call("POST", QStringLiteral("/_demo/fault?kind=get_live_streams&huge=120"), &ok);
    const double ms = timed(qzctl, live, &peak);
    panel.call("POST", QStringLiteral("/_demo/fault?kind=get_live_streams&clear=1"));
    const double n120 = 120.0 * 1048576;
    std::printf("qzctl live with a 120 MiB answer: %s in %.0f ms; peak %lld MiB against %lld MiB for a small answer: "
                "%.2f x the answer above it\n",
                ms >= 0 ? "ok" : "failed", ms, peak >> 10, base >> 10, double((peak - base) * 1024) / n120);
    return 0;
}
