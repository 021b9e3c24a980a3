// Ingest of the live channel list: from the bytes of a get_live_streams answer
// to the channel records, as liveStreams does it on its worker thread, beside
// node's JSON.parse of the same bytes. The answer is put into its buffer the
// way the HTTP layer does it (reserved with the parser's padding, filled in
// 1 MiB reads), so no copy is made that the application would not make.
// "First" is the first decode in a new process, where every buffer is fresh
// memory; "warm" is the median of the next ones. Rounds alternate between the
// two programs; medians of 5 rounds. The demo provider's answers at 100 000
// and 200 000 channels are kept in build/bench-data.
//   build/bin/bench_ingest [ROUNDS]
#include "provider/catalogue.h"
#include "provider/decode.h"
#include "core/memory.h"
#include "core/qzhttp.h"
#include "demopanel.h"
#include "testenv.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <unordered_set>

namespace {

QString dataFile(int n, const char *action)
{
    return qztest::buildDir() + QStringLiteral("/bench-data/%1-%2.json").arg(QLatin1String(action)).arg(n);
}

// The demo provider's answers for a list of n channels, fetched once.
bool fetch(int n)
{
    const QString live = dataFile(n, "live"), cats = dataFile(n, "cats");
    if (QFile::exists(live) && QFile::exists(cats))
        return true;
    QDir().mkpath(QFileInfo(live).absolutePath());
    DemoPanel panel({QStringLiteral("--channels"), QString::number(n)});
    if (!panel.start(180000))
        return false;
    const QString api = panel.base() + QStringLiteral("/player_api.php?username=demo&password=demo&action=");
    for (const auto &[action, file] : {std::pair{QStringLiteral("get_live_streams"), live},
                                       std::pair{QStringLiteral("get_live_categories"), cats}}) {
        const QzHttp::Result r = QCoro::waitFor(QzHttp::get(QUrl(api + action), 120000, qint64(512) << 20));
        QFile f(file);
        if (!r.ok() || !f.open(QIODevice::WriteOnly) || f.write(r.body) != r.body.size())
            return false;
    }
    return true;
}

// The answer in a buffer as the HTTP layer fills one.
QByteArray received(const QByteArray &answer)
{
    QBuffer dev;
    dev.setData(answer);
    dev.open(QIODevice::ReadOnly);
    QByteArray body = QzHttp::bodyBuffer(answer.size(), xt::padding);
    while (QzHttp::appendFrom(dev, body, 1 << 20, xt::padding) > 0) {
    }
    return body;
}

double decodeMs(const QByteArray &answer, qsizetype *channels)
{
    QByteArray body = received(answer);
    QElapsedTimer t;
    t.start();
    const auto d = xt::decodeListNow<LiveChannel>(std::move(body), xt::LiveChannelReader());
    const double ms = double(t.nsecsElapsed()) / 1e6;
    *channels = d.value ? d.value->size() : -1;
    return ms;
}

double median(QList<double> l)
{
    std::sort(l.begin(), l.end());
    return l.isEmpty() ? 0 : l[l.size() / 2];
}

// In a child process: "first <ms> warm <ms> channels <n> copies <n>".
int child(const QString &file)
{
    qz::keepMemoryReturnable(); // as the player does at start
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray answer = f.readAll();
    qsizetype n = 0;
    const double first = decodeMs(answer, &n);
    QList<double> warm;
    for (int i = 0; i < 5; ++i)
        warm << decodeMs(answer, &n);
    std::printf("first %.1f warm %.1f channels %lld copies %d\n", first, median(warm), qint64(n), xt::inputCopies());
    return 0;
}

const char *kNode = "const b = require('fs').readFileSync(process.argv[1], 'utf8');"
                    "let t = process.hrtime.bigint(); JSON.parse(b);"
                    "const first = Number(process.hrtime.bigint() - t) / 1e6; const warm = [];"
                    "for (let i = 0; i < 5; i++) { t = process.hrtime.bigint(); JSON.parse(b);"
                    "  warm.push(Number(process.hrtime.bigint() - t) / 1e6); }"
                    "warm.sort((a, b) => a - b);"
                    "console.log('first ' + first.toFixed(1) + ' warm ' + warm[2].toFixed(1));";

// Runs a program that prints "first X warm Y ..."; false when it did not.
bool run(const QString &program, const QStringList &args, double *first, double *warm, QByteArray *line)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(300000) || p.exitCode() != 0)
        return false;
    *line = p.readAllStandardOutput().trimmed();
    const QList<QByteArray> w = line->split(' ');
    if (w.size() < 4 || w[0] != "first" || w[2] != "warm")
        return false;
    *first = w[1].toDouble();
    *warm = w[3].toDouble();
    return true;
}

// What the records of the list hold, measured on the heap.
void reportRecords(const QByteArray &answer)
{
    malloc_trim(0);
    const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
    const auto d = xt::decodeListNow<LiveChannel>(received(answer), xt::LiveChannelReader());
    malloc_trim(0);
    const size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;
    std::printf("  records: %lld channels, %.1f MB on the heap, answer %.1f MB\n", d.value ? qint64(d.value->size()) : -1,
                double(after - before) / 1e6, double(answer.size()) / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 2 && QByteArray(argv[1]) == "--child") {
        QCoreApplication app(argc, argv);
        return child(QString::fromLocal8Bit(argv[2]));
    }
    qz::keepMemoryReturnable();
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    int rc = 0;
    for (int n : {100000, 200000}) {
        if (!fetch(n)) {
            std::fprintf(stderr, "bench_ingest: could not get the answers of %d channels\n", n);
            return 2;
        }
        const QString file = dataFile(n, "live");
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        std::printf("get_live_streams of %d channels (%s), %d alternated rounds:\n", n, qPrintable(file), rounds);
        reportRecords(f.readAll());
        QList<double> ourFirst, ourWarm, nodeFirst, nodeWarm;
        QByteArray line;
        for (int r = 0; r < rounds; ++r) {
            double first = 0, warm = 0;
            if (!run(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), file}, &first, &warm, &line)) {
                std::fprintf(stderr, "bench_ingest: the child failed\n");
                return 1;
            }
            ourFirst << first;
            ourWarm << warm;
            std::printf("  round %d: ours %s", r + 1, line.constData());
            if (run(QStringLiteral("node"), {QStringLiteral("-e"), QString::fromLatin1(kNode), file}, &first, &warm, &line)) {
                nodeFirst << first;
                nodeWarm << warm;
                std::printf("; node JSON.parse %s\n", line.constData());
            } else {
                std::printf("; node: not available\n");
            }
        }
        const double of = median(ourFirst), ow = median(ourWarm), nf = median(nodeFirst), nw = median(nodeWarm);
        std::printf("  first load: %.0f ms, node's first JSON.parse %.0f ms: %.2fx (goal <= 0.5)\n", of, nf, nf > 0 ? of / nf : 0);
        std::printf("  warm:       %.0f ms, node's warm JSON.parse  %.0f ms: %.2fx\n", ow, nw, nw > 0 ? ow / nw : 0);
        std::fflush(stdout);
    }
    return rc;
}
