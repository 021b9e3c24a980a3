#include "core/qzhttp.h"

#include "core/clock.h"
#include "core/services.h"

#include <QCoreApplication>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <coroutine>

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
    return qz::Services::current().http();
}

QQmlNetworkAccessManagerFactory *QzHttp::qmlFactory()
{
    return new Factory;
}

QByteArray QzHttp::Result::header(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

QNetworkReply *QzHttp::start(QNetworkAccessManager &nam, const Request &req,
                             std::shared_ptr<std::atomic<bool>> timedOut, std::function<void(Result)> done)
{
    QNetworkRequest nr(req.url);
    nr.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(userAgent));
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                    req.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                        : QNetworkRequest::ManualRedirectPolicy);
    for (const auto &h : req.headers)
        nr.setRawHeader(h.first, h.second);

    QNetworkReply *reply = nam.sendCustomRequest(nr, req.method, req.body);
    // At most 1 MiB waits per read, so that no single read of a big answer
    // holds up its thread; the body gets its announced size at once.
    reply->setReadBufferSize(1 << 20);

    struct Transfer {
        Result res;
        QByteArray buf;
        qint64 cap = 0;
    };
    auto t = std::make_shared<Transfer>();
    t->cap = req.maxBytes;

    auto read = [t, reply] {
        if (t->res.tooLarge)
            return;
        if (t->buf.isEmpty()) {
            const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (announced > 0 && announced <= t->cap)
                t->buf.reserve(announced);
        }
        // Straight into the body: no buffer per read.
        const qsizetype had = t->buf.size();
        const qint64 avail = std::min<qint64>(reply->bytesAvailable(), t->cap + 1 - had);
        if (avail > 0) {
            t->buf.resize(had + avail);
            const qint64 got = reply->read(t->buf.data() + had, avail);
            t->buf.resize(had + std::max<qint64>(got, 0));
        }
        if (t->buf.size() > t->cap) {
            t->res.tooLarge = true;
            t->buf.clear();
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply, read);
    QObject::connect(reply, &QNetworkReply::finished, reply, [t, reply, read, timedOut, done = std::move(done)] {
        Result &res = t->res;
        res.timedOut = timedOut && timedOut->load();
        if (!res.tooLarge && !res.timedOut)
            read();
        res.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        res.error = reply->error();
        res.errorText = reply->errorString();
        res.headers = reply->rawHeaderPairs();
        res.body = std::move(t->buf);
        reply->disconnect();
        reply->deleteLater();
        done(std::move(res));
    });
    return reply;
}

namespace {

// The owner of a transfer went and nobody waits for its result. Our own
// handlers go first, so that they cannot stand between the abort and the
// connection.
void drop(QNetworkReply *reply)
{
    QObject::disconnect(reply, nullptr, reply, nullptr);
    reply->abort();
    reply->deleteLater();
}

// The thread that big transfers run on, with its own client.
class NetworkThread
{
public:
    static NetworkThread &get()
    {
        static NetworkThread *n = new NetworkThread;
        return *n;
    }
    QObject *context() const { return _context; }
    QNetworkAccessManager &client() const { return *_client; } // network thread only

private:
    NetworkThread()
    {
        _thread.setObjectName(QStringLiteral("qz-http"));
        _thread.start();
        _context = new QObject;
        _context->moveToThread(&_thread);
        QMetaObject::invokeMethod(_context, [this] { _client = QzHttp::createHttpClient(_context); },
                                  Qt::BlockingQueuedConnection);
    }
    QThread _thread;
    QObject *_context = nullptr;
    QNetworkAccessManager *_client = nullptr;
};

} // namespace

QCoro::Task<QzHttp::Result> QzHttp::send(Request req)
{
    auto timedOut = std::make_shared<std::atomic<bool>>(false);
    qz::Once<Result> done;
    const auto deliver = done.sink();
    Clock::TimerId timer = 0;
    std::function<void()> abort;
    std::function<void()> cancel;

    if (req.background) {
        NetworkThread &net = NetworkThread::get();
        QObject *caller = QThread::currentThread() == qApp->thread() ? qApp : nullptr;
        auto reply = std::make_shared<QPointer<QNetworkReply>>(); // touched on the network thread only
        QPointer<QObject> home(caller);
        QMetaObject::invokeMethod(net.context(), [&net, req, timedOut, reply, deliver, home] {
            *reply = start(net.client(), req, timedOut, [deliver, home](Result r) {
                // Back to the caller's thread with the result.
                QMetaObject::invokeMethod(home ? home.data() : qApp,
                                          [deliver, r = std::move(r)]() mutable { deliver(std::move(r)); });
            });
        });
        abort = [&net, reply] {
            QMetaObject::invokeMethod(net.context(), [reply] {
                if (*reply)
                    (*reply)->abort();
            });
        };
        cancel = [&net, reply] {
            QMetaObject::invokeMethod(net.context(), [reply] {
                if (*reply)
                    drop(*reply);
            });
        };
        timer = Clock::get().schedule(req.timeoutMs, nullptr, [timedOut, abort] {
            timedOut->store(true);
            abort();
        });
    } else {
        QNetworkAccessManager &nam = req.client ? *req.client : shared();
        QPointer<QNetworkReply> reply = start(nam, req, timedOut, deliver);
        abort = [reply] {
            if (reply)
                reply->abort();
        };
        cancel = [reply] {
            if (reply)
                drop(reply);
        };
        timer = Clock::get().schedule(req.timeoutMs, reply.data(), [timedOut, abort] {
            timedOut->store(true);
            abort();
        });
    }

    // The owner of the request went: the transfer stops, and so does the wait.
    const qz::StopCallback onStop = req.stop.onStop([cancel] { cancel(); });
    struct CancelTimer {
        Clock::TimerId id;
        ~CancelTimer() { Clock::get().cancel(id); }
    } const cancelTimer{timer};
    Result res = co_await done.until(req.stop);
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
