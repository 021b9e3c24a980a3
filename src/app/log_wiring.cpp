/*
 * Connects the diagnostic log to the file writer, the HTTP upload and the settings store by
 * handing it a set of callbacks. The log calls them when it needs them, so the store is asked at
 * that moment and not during wiring.
 */
#include "app/log_wiring.h"

#include "core/config.h"
#include "core/diag.h"
#include "core/diag_writer.h"
#include "core/qzhttp.h"
#include "core/store.h"

#include <QUrl>

namespace qz {

namespace {

constexpr qint64 answerCap = 64 << 10; // the collector's answer is not read

QCoro::Task<bool> upload(QByteArray body)
{
    const Config &c = Config::get();
    QString base = c.logUrl;
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    const QUrl url(base + QStringLiteral("/log"));
    if (!url.isValid() || (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        || url.host().isEmpty())
        co_return false;
    QzHttp::Request req;
    req.url = url;
    req.method = "POST";
    // The coroutine owns its body parameter, so the bytes can be moved on into the request.
    req.body = std::move(body);
    req.headers = {{"X-QZ-Key", c.logKey.toUtf8()}, {"Content-Type", "application/json"}};
    req.timeoutMs = Diag::uploadTimeoutMs;
    req.maxBytes = answerCap;
    req.followRedirects = false; // the key and the lines go to the collector only
    const QzHttp::Result res = co_await QzHttp::send(std::move(req));
    co_return res.ok();
}

} // namespace

void wireLog()
{
    Diag::Sinks s;
    s.file = [](const QString &path) -> std::unique_ptr<DiagLineSink> { return std::make_unique<DiagFileWriter>(path); };
    s.upload = [](QByteArray body) { return upload(std::move(body)); };
    s.deviceId = [] { return Store::get().deviceId(); };
    s.decoder = [] { return Store::get().decoder(); };
    s.migrate = [] { return Store::get().migrateEngine(); };
    Diag::setSinks(std::move(s));
}

} // namespace qz
