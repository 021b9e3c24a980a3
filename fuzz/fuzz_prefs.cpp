// The preferences file as the store reads it at start, and the values in it
// that are documents of their own (the profile list, per-channel track
// choices). What is read is written back and read again unchanged.
#include "core/prefs_format.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray file(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto values = prefs::decode(file);
    if (!values)
        return 0;
    const auto again = prefs::decode(prefs::encode(*values));
    if (!again || *again != *values)
        __builtin_trap();
    for (auto it = values->cbegin(); it != values->cend(); ++it) {
        const QString raw = it.value().toString();
        if (it.key() == QLatin1String("profiles")) {
            for (const Profile &p : prefs::readProfiles(raw))
                (void)p.key();
        } else if (it.key().startsWith(QLatin1String("trk:"))) {
            const auto tracks = prefs::readChTracks(raw);
            if (prefs::readChTracks(prefs::writeChTracks(tracks)) != tracks)
                __builtin_trap();
        }
    }
    return 0;
}
