// The operator-code directory's answer.
#include "provider/answers.h"
#include "fuzz_answer.h"

// Crashes the fuzz run when readDirectory takes a non-http address from bytes that parse as JSON.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (auto j = fuzzAnswer(data, size)) {
        const auto url = xt::readDirectory(j->root());
        // Having no address passes; the case-sensitive prefix also covers https.
        if (url && !url->startsWith(QLatin1String("http")))
            __builtin_trap();
    }
    return 0;
}
