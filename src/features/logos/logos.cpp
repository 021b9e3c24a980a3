/*
 * Fetches pictures by address, with memory and disk in front of the network. download() queues an
 * entry and schedules pump(), which starts a limited number of run() jobs; each awaits fetch(),
 * passes the outcome to finish(), and schedules the pump again. The download objects in _logos are
 * used without a lock, while the table of results is guarded by its mutex because decoding threads
 * read it through Reader. Disk access and digest checks run on a pool of one thread.
 */
#include "features/logos/logos.h"

#include "core/clock.h"
#include "core/config.h"
#include "core/qzhttp.h"
#include "core/services.h"

#include <QBuffer>
#include <QDateTime>
#include <QImageReader>
#include <QNetworkAccessManager>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>

#include <algorithm>

Logos::Settings Logos::Settings::fromConfig(const Config &config)
{
    Settings s;
    s.placeholderMd5 = config.logoMd5.trimmed().toLower();
    s.diskDir = config.cacheDir.isEmpty() ? QString() : config.cacheDir + QStringLiteral("/logos");
    return s;
}

Logos &Logos::get()
{
    return qz::Services::current().get<Logos>();
}

Logos::Logos(qz::Services &services, QObject *parent)
    : Logos(services, Settings::fromConfig(services.config()), parent)
{
}

Logos::Logos(qz::Services &services, Settings settings, QObject *parent)
    : QObject(parent)
    , _clock(services.clock())
    , _s(std::move(settings))
    , _done(std::make_shared<DoneTable>())
    , _diskWorker(new QThreadPool(this))
{
    LogoDiskCache::Settings disk;
    disk.dir = _s.diskDir;
    disk.maxBytes = _s.diskBytes;
    disk.placeholderMd5 = _s.placeholderMd5;
    // The disk cache hangs on the shared table, so a Reader that outlives this object can still
    // read from it.
    _done->disk = std::make_shared<LogoDiskCache>(disk);
    // One thread: the disk's index stays in order, and reads of kept logos
    // never take more than a core from the screens.
    _diskWorker->setMaxThreadCount(1);
    for (int i = 0; i < clients; ++i) {
        _http.push_back(QzHttp::createHttpClient(this));
        _load.push_back(0);
    }
}

Logos::~Logos() = default;

bool Logos::missing(int status, const QByteArray &iconHeader, const QByteArray &body, const QString &placeholderMd5)
{
    // Status and header settle most of the question cheaply; the body is examined only when both
    // let it through.
    if (status != 200)
        return true;
    if (iconHeader.trimmed().compare("missing", Qt::CaseInsensitive) == 0)
        return true;
    return !LogoDiskCache::usable(body, placeholderMd5);
}

QUrl Logos::imageUrl(const QString &address, const QString &provider, const QString &path)
{
    return QUrl(QStringLiteral("image://%1/").arg(provider) + (path.isEmpty() ? QString() : path + QLatin1Char('/'))
                + QString::fromLatin1(address.toUtf8().toBase64(QByteArray::Base64UrlEncoding
                                                                | QByteArray::OmitTrailingEquals)));
}

QString Logos::addressOfImage(const QString &id)
{
    // Without a slash lastIndexOf() gives -1, so the cut starts at 0 and takes the whole id.
    const QString last = id.mid(id.lastIndexOf(QLatin1Char('/')) + 1);
    const auto decoded = QByteArray::fromBase64Encoding(last.toLatin1(), QByteArray::Base64UrlEncoding
                                                                              | QByteArray::OmitTrailingEquals);
    return decoded ? QString::fromUtf8(*decoded) : QString();
}

std::shared_ptr<Logos::Download> Logos::download(const QString &address)
{
    auto it = _logos.constFind(address);
    std::shared_ptr<Download> d;
    if (it != _logos.constEnd()) {
        // A started download, running or finished, is shared as it is; one still waiting gets a
        // further queue entry below.
        d = *it;
        if (d->_started)
            return d;
    } else {
        d = std::make_shared<Download>();
        _logos.insert(address, d);
    }
    // Asked again while waiting: it moves to the front.
    ++d->_queued;
    // The older entry stays where it is, and pump() passes over it once the download has started.
    _queue.push_back(Pending{address, d});
    schedulePump();
    return d;
}

std::optional<bool> Logos::known(const QString &address) const
{
    QMutexLocker lock(&_done->m);
    const auto it = _done->results.constFind(address);
    if (it == _done->results.constEnd())
        return std::nullopt;
    return it->has;
}

QByteArray Logos::bytes(const QString &address) const
{
    QMutexLocker lock(&_done->m);
    return _done->results.value(address).bytes;
}

Logos::Look Logos::look(const Download &d, std::optional<bool> known)
{
    if (d.finished())
        return d.hasLogo() ? Look::Picture : Look::Badge;
    if (!known)
        return Look::Empty;
    return *known ? Look::Picture : Look::Badge;
}

QByteArray Logos::Reader::bytes(const QString &address) const
{
    if (!_t)
        return {};
    {
        // The lock covers only the lookup and is released before the slower disk read, so other
        // threads need not wait for that.
        QMutexLocker lock(&_t->m);
        const auto it = _t->results.constFind(address);
        if (it != _t->results.constEnd() && it->has && !it->bytes.isEmpty())
            return it->bytes;
    }
    if (!_t->disk)
        return {};
    // A result of this run: drawn whatever its age.
    return _t->disk->read(address, QDateTime::currentMSecsSinceEpoch(), true).value_or(QByteArray());
}

LogoDiskCache *Logos::disk() const
{
    return _done->disk.get();
}

int Logos::resultsHeld() const
{
    QMutexLocker lock(&_done->m);
    return int(_done->results.size());
}

qint64 Logos::resultBytesHeld() const
{
    QMutexLocker lock(&_done->m);
    return _done->bytes;
}

void Logos::schedulePump()
{
    if (_pumpScheduled)
        return;
    _pumpScheduled = true;
    // Queued, so that requests made in one turn of the event loop gather first and pump() can pick
    // the newest of them.
    QMetaObject::invokeMethod(this, &Logos::pump, Qt::QueuedConnection);
}

void Logos::pump()
{
    _pumpScheduled = false;
    while (_running < clients * perClient && !_queue.empty()) {
        Pending p = std::move(_queue.back());
        _queue.pop_back();
        Download &d = *p.download;
        // Counted down before any of the exits below, so _queued stays equal to the entries left
        // in the queue.
        --d._queued;
        if (d._started)
            continue;
        const auto it = _logos.constFind(p.address);
        // finish() may have emptied the table meanwhile, and a newer download may sit under the
        // same address, so the pointer is compared too.
        const bool inTable = it != _logos.constEnd() && *it == p.download;
        // The owners that count are those besides p, the other queue entries and the table. With
        // one box holding the download and two older entries queued, use_count is 5, and 5 - 1 - 2
        // - 1 leaves 1, so it starts.
        const long queuedToo = d._queued;
        // Nobody waits for it any more (the rows that asked have scrolled
        // away): it is dropped, and a later drawing asks anew.
        if (p.download.use_count() - 1 - queuedToo - (inTable ? 1 : 0) <= 0) {
            // While older queue entries remain, the table keeps the download; the last of them
            // takes it out.
            if (inTable && queuedToo == 0)
                _logos.remove(p.address);
            continue;
        }
        // Set before run(), so that a later request shares this download instead of queueing it
        // again.
        d._started = true;
        ++_running;
        ++_started;
        run(p.address, p.download);
    }
}

int Logos::freeClient() const
{
    // On a tie the first client wins: loads of 2, 1, 1 and 3 give index 1.
    return int(std::min_element(_load.begin(), _load.end()) - _load.begin());
}

// Both arguments are taken by value, because the coroutine goes on after pump()'s local entry is
// gone.
qz::Job<> Logos::run(QString address, std::shared_ptr<Download> d)
{
    std::optional<QByteArray> result = co_await fetch(address);
    --_running;
    finish(address, d, std::move(result));
    schedulePump();
}

// Tries the disk, then the network. Every failure comes back alike as nullopt, from an address
// that is not http or https with a host to an answer that missing() rejects.
qz::Job<std::optional<QByteArray>> Logos::fetch(QString address)
{
    const QUrl url(address, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty())
        co_return std::nullopt;

    const std::shared_ptr<LogoDiskCache> disk = _done->disk;
    const qint64 now = _clock.nowMs();
    // A logo kept from an earlier run needs no download.
    std::optional<QByteArray> kept = co_await QtConcurrent::run(_diskWorker, [disk, address, now] {
        return disk->read(address, now);
    });
    if (kept)
        co_return kept;

    // On the client with the fewest downloads under way.
    const int client = freeClient();
    ++_requests;
    // Nothing suspends between choosing the client and counting the download on it, so two fetches
    // cannot pick by the same stale load.
    ++_load[size_t(client)];
    QzHttp::Request req;
    req.url = url;
    req.timeoutMs = timeoutMs;
    req.maxBytes = _s.maxBytes;
    req.client = _http[size_t(client)];
    req.stop = tasks().token();
    QzHttp::Result res = co_await QzHttp::send(std::move(req));
    // Given back before the result is examined, so failed requests free their place as well.
    --_load[size_t(client)];
    if (res.timedOut || res.tooLarge || res.error != QNetworkReply::NoError)
        co_return std::nullopt;

    // The digest and the disk off the user-interface thread.
    const QString md5 = _s.placeholderMd5;
    const int status = res.status;
    const QByteArray header = res.header("x-vemo-icon");
    QByteArray body = std::move(res.body);
    const bool usable = co_await QtConcurrent::run(_diskWorker, [disk, address, now, status, header, body, md5] {
        if (Logos::missing(status, header, body, md5))
            return false;
        // Only pictures worth drawing again are kept.
        QBuffer buffer;
        buffer.setData(body);
        buffer.open(QIODevice::ReadOnly);
        // A body that Qt cannot read as a picture stays off the disk but still counts as a result;
        // the view then reports that decoding failed.
        if (QImageReader(&buffer).canRead())
            disk->write(address, body, now);
        return true;
    });
    if (!usable)
        co_return std::nullopt;
    co_return body;
}

void Logos::finish(const QString &address, const std::shared_ptr<Download> &d, std::optional<QByteArray> result)
{
    d->_finished = true;
    d->_hasLogo = result.has_value();
    // This drops only the table's own references: boxes keep the downloads they hold, and the
    // results stay known.
    if (_logos.size() > resetAbove)
        _logos.clear();

    QStringList forgotten;
    {
        DoneTable &r = *_done;
        QMutexLocker lock(&r.m);
        Known k;
        k.has = result.has_value();
        k.bytes = result.value_or(QByteArray());
        k.seq = ++r.seq;
        const auto old = r.results.constFind(address);
        // A replaced result gives its bytes back first: 10 KB replaced by 12 KB raises the total
        // by 2 KB.
        if (old != r.results.constEnd())
            r.bytes -= old->bytes.size();
        r.bytes += k.bytes.size();
        r.order.emplace_back(k.seq, address);
        r.results.insert(address, std::move(k));
        // Beyond the memory for results, the oldest are forgotten; their
        // logos come back from the disk when they are drawn again.
        while (r.bytes > _s.memoryBytes && r.order.size() > 1) {
            // The loop leaves at least one order entry, so the result just added survives even
            // when it alone exceeds the limit.
            const auto [seq, a] = r.order.front();
            r.order.pop_front();
            const auto it = r.results.find(a);
            // The number tells a stale entry from a live one: if an address was stored as 3 and
            // again as 7, entry 3 is skipped and the result waits for entry 7.
            if (it == r.results.end() || it->seq != seq)
                continue;
            r.bytes -= it->bytes.size();
            r.results.erase(it);
            forgotten << a;
        }
        // Entries of results replaced since leave stale order entries; they
        // are dropped once they outnumber the results.
        if (r.order.size() > size_t(2 * r.results.size() + 64)) {
            std::deque<std::pair<quint64, QString>> live;
            for (const auto &e : r.order) {
                const auto it = r.results.constFind(e.second);
                if (it != r.results.constEnd() && it->seq == e.first)
                    live.push_back(e);
            }
            r.order.swap(live);
        }
    }
    // Without its finished download in the table, a forgotten address goes through fetch() when
    // next asked for. A download still running for it is left alone.
    for (const QString &a : std::as_const(forgotten)) {
        const auto it = _logos.constFind(a);
        if (it != _logos.constEnd() && (*it)->_finished)
            _logos.erase(it);
    }
    // Emitted after the lock is released: a listener such as LogoState::update() calls known(),
    // which takes the same non-recursive mutex and would deadlock.
    emit d->done();
    emit finished(address);
}
