// Ingest of the live channel list: from the bytes of a get_live_streams
// answer to records ordered by category (decode, lenient readers, separator
// decision, byCategory), against QJsonDocument doing the same in the same run.
//   QZ_BENCH_LIVE=file  QZ_BENCH_CATS=file  bench_ingest [benchmark options]
#include "api/catalogue.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <unordered_set>

namespace {

QByteArray g_live, g_cats;

QByteArray readFile(const char *env)
{
    QFile f(qEnvironmentVariable(env));
    if (!f.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "bench_ingest: set %s to a readable file\n", env);
        std::exit(2);
    }
    return f.readAll();
}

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
        QByteArray live = fresh(g_live), cats = fresh(g_cats);
        state.ResumeTiming();
        auto l = ingestSimdjson(std::move(live), std::move(cats));
        benchmark::DoNotOptimize(l.constData());
        state.PauseTiming();
        l = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * g_live.size());
}

void BM_Ingest_QJsonDocument(benchmark::State &state)
{
    for (auto _ : state) {
        auto l = ingestQt(g_live, g_cats);
        benchmark::DoNotOptimize(l.constData());
        state.PauseTiming();
        l = {};
        state.ResumeTiming();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * g_live.size());
}

void BM_ParseOnly_simdjson(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        QByteArray live = fresh(g_live);
        state.ResumeTiming();
        auto j = xt::Json::parse(std::move(live));
        benchmark::DoNotOptimize(j);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * g_live.size());
}

void BM_ParseOnly_QJsonDocument(benchmark::State &state)
{
    for (auto _ : state) {
        auto d = QJsonDocument::fromJson(g_live);
        benchmark::DoNotOptimize(d);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * g_live.size());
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
    ingestSimdjson(fresh(g_live), fresh(g_cats));
    malloc_trim(0);
    const size_t before = heapInUse();
    QList<LiveChannel> l = ingestSimdjson(fresh(g_live), fresh(g_cats));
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
                double(g_live.size()) / 1e6);
}

} // namespace

BENCHMARK(BM_Ingest_simdjson)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Ingest_QJsonDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ParseOnly_simdjson)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ParseOnly_QJsonDocument)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char **argv)
{
    g_live = readFile("QZ_BENCH_LIVE");
    g_cats = readFile("QZ_BENCH_CATS");
    reportMemory();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
