// The answers of the pairing requests: start (code, secret, validity) and poll.
#include "features/signin/signin_rules.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray body(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto start = pairing::readStart(body)) {
        if (start->code.trimmed().isEmpty())
            __builtin_trap(); // a blank code is never shown
        if (start->expires < -1 || start->expires > qint64(10) * 365 * 24 * 3600)
            __builtin_trap(); // the validity stays bounded
        const QString shown = pairing::grouped(start->code);
        if (shown.size() != start->code.size() + (start->code.size() == 6 ? 1 : 0))
            __builtin_trap();
        pairing::countdown(start->expires * 1000);
    }
    pairing::readPoll(body);
    return 0;
}
