#include "core/qzhttp.h"

#include "core/clock.h"
#include "core/dispose.h"
#include "core/memory.h"
#include "core/services.h"

#include <QCoreApplication>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>

#include <coroutine>
#include <optional>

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

namespace {

// Why a transfer was ended before its answer was complete.
enum class End { None, TimedOut, TooLarge, Cancelled, Enough, Broken };

// One object per thread that transfers run on or are awaited from, never
// deleted: whatever thread asks a transfer to stop posts the request there,
// and results travel back to the awaiting thread the same way.
QObject *threadContext()
{
    thread_local QObject *ctx = new QObject;
    return ctx;
}

// One transfer, touched only in the thread of its reply (home).
struct Transfer : std::enable_shared_from_this<Transfer> {
    QObject *home = nullptr;
    QPointer<QNetworkReply> reply;
    QzHttp::Result res;
    QByteArray buf;
    qint64 cap = 0;
    qsizetype padding = 0;
    bool started = false;  // the first bytes have been seen
    bool over = false;
    End end = End::None;
    std::shared_ptr<std::atomic<bool>> timedOutFlag; // set by callers of QzHttp::start
    std::function<void(QzHttp::Result)> done;
    QMetaObject::Connection onRead, onFinished, onError;
    // The first error the reply reported (an abort adds its own later).
    std::optional<std::pair<QNetworkReply::NetworkError, QString>> error;

    void read()
    {
        if (over || end != End::None || !reply)
            return;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool success = status >= 200 && status < 300;
        const qint64 limit = success ? cap : std::min<qint64>(cap, QzHttp::errorBodyBytes);
        if (!started) {
            started = true;
            const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (success && announced > 0 && announced <= limit)
                buf = QzHttp::bodyBuffer(announced, padding);
        }
        for (;;) {
            const qint64 got = QzHttp::appendFrom(*reply, buf, limit + 1 - buf.size(), padding);
            if (buf.size() > limit) {
                if (success) {
                    stop(End::TooLarge);
                } else {
                    buf.truncate(limit);
                    stop(End::Enough); // the status says all that is needed
                }
                return;
            }
            if (got <= 0)
                return;
        }
    }

    // Ends the transfer before its answer is complete. Aborting emits
    // finished at once (so finish() runs in here); only then does the abort
    // travel on to Qt's network side, which closes the connection: which is
    // why finish() never disconnects the reply's signals wholesale.
    void stop(End why)
    {
        if (over || end != End::None)
            return;
        end = why;
        if (why != End::Enough)
            dropBody();
        if (reply)
            reply->abort();
    }

    // An error normally comes right before finished. Some do not end the
    // reply (a failed decompression keeps downloading into nowhere): those
    // are ended here once the event loop comes back.
    void failed()
    {
        if (!error)
            error.emplace(reply->error(), reply->errorString());
        QMetaObject::invokeMethod(home, [self = shared_from_this()] { self->stop(End::Broken); }, Qt::QueuedConnection);
    }

    // Lets go of an answer that will not be used. A big one grew through
    // blocks that the heap keeps once freed: they are given back on a worker.
    void dropBody()
    {
        if (buf.capacity() >= (1 << 20))
            qz::disposeOffThread(std::move(buf));
        buf = QByteArray();
    }

    // Whether a plain (not compressed) answer ended before the length it
    // announced. A compressed one announces the length on the wire, which
    // its inflated body does not show.
    bool cutShort() const
    {
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status < 200 || status >= 300 || reply->hasRawHeader("Content-Encoding"))
            return false;
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        return known && announced > 0 && buf.size() < announced;
    }

    void finish()
    {
        if (over || !reply)
            return;
        if (end == End::None)
            read(); // what is still buffered
        over = true;
        QObject::disconnect(onRead);
        QObject::disconnect(onFinished);
        QObject::disconnect(onError);
        QzHttp::Result &r = res;
        r.timedOut = end == End::TimedOut || (timedOutFlag && timedOutFlag->load());
        r.tooLarge = end == End::TooLarge;
        r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (end == End::Enough) {
            r.error = QNetworkReply::NoError;
        } else if (end == End::Broken && error) {
            r.error = error->first;
            r.errorText = error->second;
        } else {
            r.error = reply->error();
            r.errorText = reply->errorString();
            if (end == End::None && r.error == QNetworkReply::NoError && cutShort()) {
                // Qt now and then reports a connection closed before the
                // announced length as a complete answer.
                r.error = QNetworkReply::RemoteHostClosedError;
                r.errorText = QStringLiteral("the answer ended after %1 of the %2 bytes it announced")
                                  .arg(buf.size())
                                  .arg(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
                dropBody();
            }
        }
        r.headers = reply->rawHeaderPairs();
        if (end != End::None && end != End::Enough)
            dropBody();
        r.body = std::move(buf);
        reply->deleteLater();
        const auto d = std::move(done);
        d(std::move(r));
    }
};

void begin(const std::shared_ptr<Transfer> &t, QNetworkAccessManager &nam, const QzHttp::Request &req)
{
    QNetworkRequest nr(req.url);
    nr.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(QzHttp::userAgent));
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                    req.followRedirects ? QNetworkRequest::NoLessSafeRedirectPolicy
                                        : QNetworkRequest::ManualRedirectPolicy);
    for (const auto &h : req.headers)
        nr.setRawHeader(h.first, h.second);

    t->cap = req.maxBytes;
    t->padding = req.padding;
    QNetworkReply *reply = req.method == "GET" && req.body.isEmpty() ? nam.get(nr)
                                                                     : nam.sendCustomRequest(nr, req.method, req.body);
    t->reply = reply;
    // At most 1 MiB waits in Qt's network thread until it is read here. Without
    // this bound Qt reads whatever the server sends, as fast as it comes: a
    // server that never stops fills memory, and Qt's reading loop never gets
    // back to its event loop, so an abort would never arrive. Qt hands the size
    // on only to a transfer that has started; a request with a body starts on
    // the next turn of the event loop, so the size is given once more then.
    constexpr qint64 window = 1 << 20;
    reply->setReadBufferSize(window);
    QMetaObject::invokeMethod(reply, [reply] { reply->setReadBufferSize(window); }, Qt::QueuedConnection);
    t->onRead = QObject::connect(reply, &QNetworkReply::readyRead, reply, [t] { t->read(); });
    t->onFinished = QObject::connect(reply, &QNetworkReply::finished, reply, [t] { t->finish(); });
    t->onError = QObject::connect(reply, &QNetworkReply::errorOccurred, reply, [t] { t->failed(); });
}

// Asks a transfer to end, from any thread.
void post(const std::shared_ptr<Transfer> &t, End why)
{
    QMetaObject::invokeMethod(t->home, [t, why] { t->stop(why); }, Qt::QueuedConnection);
}

} // namespace

QByteArray QzHttp::bodyBuffer(qint64 expected, qsizetype padding)
{
    QByteArray b;
    b.reserve(qsizetype(expected) + padding);
    qz::preferHugePages(b.constData(), size_t(b.capacity()));
    return b;
}

qint64 QzHttp::appendFrom(QIODevice &dev, QByteArray &body, qint64 n, qsizetype padding)
{
    if (n <= 0)
        return 0;
    const qsizetype had = body.size();
    qint64 want = std::min(n, dev.bytesAvailable());
    // A decompressing reply may hold more than it reports: read ahead into
    // room the body already has.
    want = std::max<qint64>(want, std::min<qint64>(n, body.capacity() - padding - had));
    if (want <= 0)
        return 0;
    const qsizetype need = had + qsizetype(want) + padding;
    // (No huge pages for a growing body: the hint splits the mapping, and a
    // split mapping can no longer be grown in place, only copied.)
    if (body.capacity() < need)
        body.reserve(std::max(need, body.capacity() * 2));
    body.resize(had + qsizetype(want));
    const qint64 got = dev.read(body.data() + had, want);
    body.resize(had + qsizetype(std::max<qint64>(got, 0)));
    return std::max<qint64>(got, 0);
}

QNetworkReply *QzHttp::start(QNetworkAccessManager &nam, const Request &req,
                             std::shared_ptr<std::atomic<bool>> timedOut, std::function<void(Result)> done)
{
    auto t = std::make_shared<Transfer>();
    t->home = threadContext();
    t->timedOutFlag = std::move(timedOut);
    t->done = std::move(done);
    begin(t, nam, req);
    return t->reply;
}

namespace {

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
    req.stop.throwIfStopped();
    qz::Once<Result> done;
    const auto deliver = done.sink();
    QObject *caller = threadContext();
    auto t = std::make_shared<Transfer>();
    // The result always reaches the awaiting coroutine through the event
    // loop, never from inside a signal of the reply.
    t->done = [deliver, caller](Result r) {
        QMetaObject::invokeMethod(caller, [deliver, r = std::move(r)]() mutable { deliver(std::move(r)); },
                                  Qt::QueuedConnection);
    };
    if (req.background) {
        NetworkThread &net = NetworkThread::get();
        t->home = net.context();
        QMetaObject::invokeMethod(t->home, [t, &net, req] { begin(t, net.client(), req); }, Qt::QueuedConnection);
    } else {
        t->home = caller;
        begin(t, req.client ? *req.client : shared(), req);
    }
    struct CancelTimer {
        Clock::TimerId id;
        ~CancelTimer() { Clock::get().cancel(id); }
    } const cancelTimer{Clock::get().schedule(req.timeoutMs, nullptr, [t] { post(t, End::TimedOut); })};
    // The owner of the request went: the wait ends at once, and the transfer
    // is ended in its own thread (its result then goes nowhere).
    const qz::StopCallback onStop = req.stop.onStop([t] { post(t, End::Cancelled); });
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
