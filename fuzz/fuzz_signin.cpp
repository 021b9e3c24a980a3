// The sign-in answer and the server information in it.
#include "provider/answers.h"
#include "provider/epg.h"
#include "fuzz_answer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (auto j = fuzzAnswer(data, size)) {
        const xt::SignIn s = xt::readSignIn(j->root());
        if (!s.authed && (!s.status.isEmpty() || s.expDate != 0))
            __builtin_trap(); // nothing is read from a refused sign-in
        const xt::ServerInfo si = xt::readServerInfo(j->root());
        if (si.wallOffset && *si.wallOffset % 900 != 0)
            __builtin_trap();
    }
    return 0;
}
