// Guide answers: short and full, placed by an offset taken from the input.
#include "provider/epg.h"
#include "fuzz_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (auto j = fuzzAnswer(data, size)) {
        xt::Guide full = xt::readGuide(j->root(), true);
        // size % 97 runs from 0 to 96, so the offset runs from -43200 to 43200 in steps of 900;
        // size 48 gives 0.
        const qint64 offset = qint64(size % 97) * 900 - 43200;
        const auto sorted = xt::placeGuide(full, offset, true);
        for (qsizetype i = 1; i < sorted.size(); ++i)
            if (sorted[i - 1].start > sorted[i].start)
                __builtin_trap();
        // The same answer read with false must give entries without hasArchive, whatever the input
        // claims.
        const auto shortG = xt::placeGuide(xt::readGuide(j->root(), false), 0, false);
        for (const auto &e : shortG)
            if (e.hasArchive)
                __builtin_trap();
    }
    return 0;
}
