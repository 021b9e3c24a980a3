// The list answers: categories, live channels (with byCategory), movies, series.
#include "provider/catalogue.h"
#include "fuzz_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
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
