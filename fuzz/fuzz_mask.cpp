// The log masking: any text with a password in an API address and in a stream
// address, the password and the text both from the fuzzer. The password never
// survives where it stood, and masking a masked text changes nothing.
#include "core/masking.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace {

// As the provider client writes them into addresses.
QString queryComponent(const QString &s)
{
    return QString::fromLatin1(s.toUtf8().toPercentEncoding().replace("%20", "+"));
}
QString pathComponent(const QString &s)
{
    return QString::fromLatin1(s.toUtf8().toPercentEncoding("!*'()"));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const size_t n = std::min<size_t>(data[0] % 32, size - 1);
    const QString pass = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), qsizetype(n));
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1 + n), qsizetype(size - 1 - n));

    const QString api = QStringLiteral("http://h/player_api.php?username=u&password=") + queryComponent(pass)
        + QStringLiteral("&action=a");
    const QString live = QStringLiteral("http://h/live/u/") + pathComponent(pass) + QStringLiteral("/1.ts");
    const QString line = text + QLatin1Char(' ') + api + QLatin1Char(' ') + text + QLatin1Char(' ') + live;

    const QString masked = qz::maskSecrets(line, QStringLiteral("UploadKey12345"));
    if (qz::maskSecrets(masked, QStringLiteral("UploadKey12345")) != masked)
        __builtin_trap();
    // A password that is the mask itself reads the same masked or not.
    if (!pass.isEmpty() && pass != QLatin1String("***")) {
        if (masked.contains(QStringLiteral("password=") + queryComponent(pass) + QStringLiteral("&action=a")))
            __builtin_trap();
        if (masked.contains(QStringLiteral("/live/u/") + pathComponent(pass) + QStringLiteral("/1.ts")))
            __builtin_trap();
    }
    return 0;
}
