// The episodes of a series: any shape, sorted result.
#include "provider/catalogue.h"
#include "fuzz_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (auto j = fuzzAnswer(data, size)) {
        const auto eps = xt::readSeriesEpisodes(j->root());
        for (qsizetype i = 1; i < eps.size(); ++i) {
            const auto &a = eps[i - 1], &b = eps[i];
            // Comparing neighbours is enough to prove the whole order. Two episodes with the same
            // season and number may follow each other in either order.
            if (a.season > b.season || (a.season == b.season && a.episodeNum > b.episodeNum))
                __builtin_trap();
        }
    }
    return 0;
}
