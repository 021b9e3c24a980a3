// A pasted playlist link: any text the user may paste into the server field.
#include "features/signin/signin_rules.h"

#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto link = playlistLink(text)) {
        if (link->user.isEmpty() || link->pass.isEmpty())
            __builtin_trap();
        // The server is scheme, host and port: nothing of the path or query.
        const QUrl server(link->server, QUrl::StrictMode);
        if (!server.isValid() || server.host().isEmpty() || !server.path().isEmpty() || server.hasQuery()
            || server.hasFragment() || !server.userInfo().isEmpty())
            __builtin_trap();
        if (playlistLink(link->server))
            __builtin_trap(); // a server alone is no link
    }
    return 0;
}
