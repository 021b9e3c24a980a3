// The list answers: categories, live channels (with byCategory), movies,
// series; and the live list read piece by piece as the client reads it, which
// must give the same records and refuse the same bytes.
#include "provider/catalogue.h"
#include "fuzz_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto whole = xt::Json::parse(bytes);
    QList<LiveChannel> pieces;
    xt::LiveChannelReader read;
    const size_t pieceBytes = size > 0 ? 1 + data[0] % 64 : 1;
    const bool ok = xt::forEachElement(
        bytes,
        [&](xt::Element e) {
            if (e.is_object())
                pieces.append(read(e));
        },
        nullptr, pieceBytes);
    if (ok != whole.has_value())
        __builtin_trap();
    if (ok && pieces != xt::readLiveStreams(whole->root()))
        __builtin_trap();

    if (auto j = fuzzAnswer(data, size)) {
        const auto cats = xt::readCategories(j->root());
        const auto live = xt::readLiveStreams(j->root());
        const auto ordered = LiveChannel::byCategory(cats, live);
        if (ordered.size() != live.size())
            __builtin_trap();
        for (const auto &c : live)
            (void)c.label();
        const auto movies = xt::readVodStreams(j->root());
        for (const auto &m : movies)
            if (m.ext.isEmpty())
                __builtin_trap();
        const auto series = xt::readSeries(j->root());
        if (!series.isEmpty())
            (void)xt::keepCategory(series, series.first().categoryId);
    }
    return 0;
}
