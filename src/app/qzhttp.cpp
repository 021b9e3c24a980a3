/*
 * Sends HTTP requests as coroutines, with one time limit and one size limit for the whole reply.
 * get() fills a Request for send(), which collects the body as it arrives and reports failures as
 * fields of the Result. The shared manager and those made for the QML engine both come from
 * createHttpClient(), so they use the same user agent and redirect policy.
 */
#include "qzhttp.h"

#include "clock.h"

#include <QCoroNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {

class UaAccessManager : public QNetworkAccessManager
{
public:
    using QNetworkAccessManager::QNetworkAccessManager;

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &original, QIODevice *data) override
    {
        QNetworkRequest req(original);
        req.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(QzHttp::userAgent));
        return QNetworkAccessManager::createRequest(op, req, data);
    }
};

class Factory : public QQmlNetworkAccessManagerFactory
{
public:
    // The QML engine may ask for managers on several threads, and a manager belongs to one thread,
    // so shared() cannot be handed out here.
    QNetworkAccessManager *create(QObject *parent) override { return QzHttp::createHttpClient(parent); }
};

} // namespace

QNetworkAccessManager *QzHttp::createHttpClient(QObject *parent)
{
    auto *nam = new UaAccessManager(parent);
    nam->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    return nam;
}

QNetworkAccessManager &QzHttp::shared()
{
    static QNetworkAccessManager *nam = createHttpClient();
    return *nam;
}

QQmlNetworkAccessManagerFactory *QzHttp::qmlFactory()
{
    return new Factory;
}

QByteArray QzHttp::Result::header(const QByteArray &name) const
{
    // Names match in any case and the first match wins. A missing header and an empty one both
    // give an empty array.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QCoro::Task<QzHttp::Result> QzHttp::send(Request req)
{
    QNetworkRequest nr(req.url);
    nr.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(userAgent));
    // Set on the request, this overrides the manager's own policy; with ManualRedirectPolicy a 302
    // comes back as the result.
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                    req.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                        : QNetworkRequest::ManualRedirectPolicy);
    for (const auto &h : req.headers)
        nr.setRawHeader(h.first, h.second);

    QNetworkAccessManager &nam = req.client ? *req.client : shared();
    QPointer<QNetworkReply> reply = nam.sendCustomRequest(nr, req.method, req.body);
    Result res;
    QByteArray buf;
    const qint64 cap = req.maxBytes;
    const auto readConn = QObject::connect(reply.data(), &QNetworkReply::readyRead, reply.data(), [&buf, &res, reply, cap] {
        if (res.tooLarge)
            return;
        buf += reply->readAll();
        // A body of exactly cap bytes is accepted, one byte more is refused. The flag is set
        // before abort(), because abort() emits finished() and the waiting code below reads the
        // flag.
        if (buf.size() > cap) {
            res.tooLarge = true;
            buf.clear();
            reply->abort();
        }
    });
    // Started once and not renewed by arriving data, so a slow but steady download is also cut off
    // at timeoutMs.
    const Clock::TimerId timer = Clock::get().schedule(req.timeoutMs, reply.data(), [&res, reply] {
        res.timedOut = true;
        if (reply)
            reply->abort();
    });

    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished();
    Clock::get().cancel(timer);
    QObject::disconnect(readConn);

    // Takes the bytes readyRead has not delivered and checks the limit again. After a timeout the
    // part received so far stays in the body; an oversized body is returned empty.
    if (!res.tooLarge && !res.timedOut) {
        buf += reply->readAll();
        if (buf.size() > cap) {
            res.tooLarge = true;
            buf.clear();
        }
    }
    // Without an HTTP response the attribute is invalid and the status becomes 0.
    res.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    res.error = reply->error();
    res.errorText = reply->errorString();
    res.headers = reply->rawHeaderPairs();
    res.body = std::move(buf);
    // This code may be running inside a signal of the reply, so deletion waits for the event loop.
    reply->deleteLater();
    co_return res;
}

QCoro::Task<QzHttp::Result> QzHttp::get(QUrl url, qint64 timeoutMs, qint64 maxBytes)
{
    Request r;
    r.url = std::move(url);
    r.timeoutMs = timeoutMs;
    r.maxBytes = maxBytes;
    co_return co_await send(std::move(r));
}
