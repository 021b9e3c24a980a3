// Ingest of the live channel list: from the bytes of a get_live_streams
// answer to records ordered by category (decode, lenient readers, separator
// decision, byCategory), against QJsonDocument doing the same, and node's
// JSON.parse and python3's json.loads of the same bytes, in the same run.
// The answers of the demo provider at 100 000 and 200 000 channels are kept
// in build/bench-data.
//   build/bin/bench_ingest [benchmark options]
#include "provider/catalogue.h"
#include "demopanel.h"
#include "core/qzhttp.h"
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <map>
#include <unordered_set>

namespace {

struct Input {
    QByteArray live, cats;
    QString liveFile;
};

// The demo provider's answers for a list of n channels, fetched once.
Input input(int n)
{
    const QString dir = qztest::buildDir() + QStringLiteral("/bench-data");
    QDir().mkpath(dir);
    Input in;
    in.liveFile = dir + QStringLiteral("/live-%1.json").arg(n);
    const QString catsFile = dir + QStringLiteral("/cats-%1.json").arg(n);
    if (!QFile::exists(in.liveFile) || !QFile::exists(catsFile)) {
        DemoPanel panel({QStringLiteral("--channels"), QString::number(n)});
        if (!panel.start(120000))
            qFatal("bench_ingest: the demo provider did not start");
        const QString api = panel.base() + QStringLiteral("/player_api.php?username=demo&password=demo&action=");
        for (const auto &[action, file] : {std::pair{QStringLiteral("get_live_streams"), in.liveFile},
                                           std::pair{QStringLiteral("get_live_categories"), catsFile}}) {
            const QzHttp::Result r = QCoro::waitFor(QzHttp::get(QUrl(api + action), 120000, qint64(512) << 20));
            QFile f(file);
            if (!r.ok() || !f.open(QIODevice::WriteOnly) || f.write(r.body) != r.body.size())
                qFatal("bench_ingest: could not keep %s", qPrintable(file));
        }
    }
    QFile lf(in.liveFile), cf(catsFile);
    if (!lf.open(QIODevice::ReadOnly) || !cf.open(QIODevice::ReadOnly))
        qFatal("bench_ingest: bench data missing");
    in.live = lf.readAll();
    in.cats = cf.readAll();
    return in;
}

void compare(const QString &file)
{
    const QString node = QStringLiteral(
        "const b = require('fs').readFileSync(process.argv[1], 'utf8'); let best = 1e9;"
        "for (let i = 0; i < 5; i++) { const t = process.hrtime.bigint(); JSON.parse(b);"
        "  best = Math.min(best, Number(process.hrtime.bigint() - t) / 1e6); }"
        "console.log('node JSON.parse: ' + best.toFixed(1) + ' ms (best of 5)');");
    const QString python = QStringLiteral(
        "import json, sys, time\n"
        "b = open(sys.argv[1], 'rb').read(); best = 1e9\n"
        "for _ in range(5):\n"
        "    t = time.perf_counter(); json.loads(b); best = min(best, time.perf_counter() - t)\n"
        "print('python3 json.loads: %.1f ms (best of 5)' % (best * 1000))\n");
    for (const auto &[prog, args] : {std::pair{QStringLiteral("node"), QStringList{QStringLiteral("-e"), node, file}},
                                     std::pair{QStringLiteral("python3"), QStringList{QStringLiteral("-c"), python, file}}}) {
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(prog, args);
        if (!p.waitForFinished(120000))
            std::printf("%s: not available\n", qPrintable(prog));
    }
    std::fflush(stdout);
}

const QByteArray *g_live = nullptr, *g_cats = nullptr;

// A private copy as the network hands it over: unshared, with room at its end.
QByteArray fresh(const QByteArray &src)
{
    QByteArray b;
    b.reserve(src.size() + 64);
    b.append(src);
    return b;
}

QList<LiveChannel> ingestSimdjson(QByteArray live, QByteArray cats)
{
    QList<Category> c;
    if (auto j = xt::Json::parse(std::move(cats)))
        c = xt::readCategories(j->root());
    QList<LiveChannel> l;
    if (auto j = xt::Json::parse(std::move(live)))
        l = xt::readLiveStreams(j->root());
    return LiveChannel::byCategory(c, l);
}

// The same work on Qt's JSON, with readers of the same leniency.
QString qs(const QJsonValue &v)
{
    if (v.isString())
        return v.toString();
    if (v.isDouble())
        return QString::number(v.toDouble(), 'g', 17);
    if (v.isBool())
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return {};
}
qint64 qi(const QJsonValue &v)
{
    if (v.isDouble())
        return qint64(v.toDouble());
    return xt::parseWhole(qs(v)).value_or(0);
}

QList<LiveChannel> ingestQt(const QByteArray &live, const QByteArray &cats)
{
    QList<Category> c;
    for (const QJsonValue &v : QJsonDocument::fromJson(cats).array()) {
        const QJsonObject o = v.toObject();
        Category k;
        k.id = qs(o.value(QLatin1String("category_id")));
        k.name = qs(o.value(QLatin1String("category_name")));
        c.append(k);
    }
    QList<LiveChannel> l;
    const QJsonArray arr = QJsonDocument::fromJson(live).array();
    l.reserve(arr.size());
    for (const QJsonValue &v : arr) {
        if (!v.isObject())
            continue;
        const QJsonObject o = v.toObject();
        LiveChannel ch;
        ch.streamId = qi(o.value(QLatin1String("stream_id")));
        ch.num = qi(o.value(QLatin1String("num")));
        ch.name = qs(o.value(QLatin1String("name")));
        ch.icon = qs(o.value(QLatin1String("stream_icon")));
        ch.categoryId = qs(o.value(QLatin1String("category_id")));
        ch.archive = qi(o.value(QLatin1String("tv_archive"))) == 1;
        ch.archiveDays = int(qi(o.value(QLatin1String("tv_archive_duration"))));
        ch.radio = o.value(QLatin1String("stream_type")).toString() == QLatin1String("radio_streams");
        ch.separator = qi(o.value(QLatin1String("is_sep"))) == 1
            || (!ch.archive && qs(o.value(QLatin1String("epg_channel_id"))).isEmpty() && LiveChannel::looksSep(ch.name));
        l.append(ch);
    }
    return LiveChannel::byCategory(c, l);
}

void BM_Ingest_simdjson(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray live = fresh(*g_live), cats = fresh(*g_cats);
        state.ResumeTiming();
        auto l = ingestSimdjson(std::move(live), std::move(cats));
        benchmark::DoNotOptimize(l.constData());
        state.PauseTiming();
        l = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * g_live->size());
}

void BM_Ingest_QJsonDocument(benchmark::State &state)
{
    for (auto _ : state) {
        auto l = ingestQt(*g_live, *g_cats);
        benchmark::DoNotOptimize(l.constData());
        state.PauseTiming();
        l = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * g_live->size());
}

void BM_ParseOnly_simdjson(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray live = fresh(*g_live);
        state.ResumeTiming();
        auto j = xt::Json::parse(std::move(live));
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * g_live->size());
}

void BM_ParseOnly_QJsonDocument(benchmark::State &state)
{
    for (auto _ : state) {
        auto d = QJsonDocument::fromJson(*g_live);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * g_live->size());
}

size_t heapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// What the ordered records hold: measured on the heap, and counted from the
// records themselves (shared texts once).
void reportMemory()
{
    // Once first, so that the parser this thread keeps is already allocated
    // and only the records count.
    ingestSimdjson(fresh(*g_live), fresh(*g_cats));
    malloc_trim(0);
    const size_t before = heapInUse();
    QList<LiveChannel> l = ingestSimdjson(fresh(*g_live), fresh(*g_cats));
    malloc_trim(0);
    const size_t after = heapInUse();
    std::unordered_set<const void *> seen;
    size_t counted = size_t(l.capacity()) * sizeof(LiveChannel);
    auto text = [&](const QString &s) {
        if (s.isEmpty() || !seen.insert(s.constData()).second)
            return;
        counted += 16 + size_t(s.capacity() + 1) * 2; // header + UTF-16 with terminator
    };
    for (const LiveChannel &c : l) {
        text(c.name);
        text(c.icon);
        text(c.categoryId);
    }
    std::printf("records: %lld channels, %.1f MB on the heap (%.1f MB counted, %zu bytes per channel), answer %.1f MB\n",
                qint64(l.size()), double(after - before) / 1e6, double(counted) / 1e6, l.isEmpty() ? 0 : counted / size_t(l.size()),
                double(g_live->size()) / 1e6);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    static std::map<int, Input> inputs;
    for (int n : {100000, 200000}) {
        inputs[n] = input(n);
        g_live = &inputs[n].live;
        g_cats = &inputs[n].cats;
        std::printf("get_live_streams of %d channels: ", n);
        reportMemory();
        for (const auto &[name, fn] : {std::pair{"Ingest_simdjson", &BM_Ingest_simdjson},
                                       std::pair{"Ingest_QJsonDocument", &BM_Ingest_QJsonDocument},
                                       std::pair{"ParseOnly_simdjson", &BM_ParseOnly_simdjson},
                                       std::pair{"ParseOnly_QJsonDocument", &BM_ParseOnly_QJsonDocument}}) {
            const Input *in = &inputs[n];
            benchmark::RegisterBenchmark((std::string(name) + "/" + std::to_string(n)).c_str(),
                                         [in, fn = fn](benchmark::State &st) {
                                             g_live = &in->live;
                                             g_cats = &in->cats;
                                             fn(st);
                                         })
                ->Unit(benchmark::kMillisecond)
                ->MinTime(1.0);
        }
    }
    benchmark::RunSpecifiedBenchmarks();
    for (const auto &[n, in] : inputs) {
        std::printf("the same %d-channel answer elsewhere:\n", n);
        std::fflush(stdout);
        compare(in.liveFile);
    }
    benchmark::Shutdown();
    return 0;
}
