/*
 * Serves HTTP on a local port from a thread of its own, with answers that range from a healthy one
 * to endless, silent, looping or cut-off ones, chosen by the first path segment. A worker in that
 * thread owns the listening socket, the connections and the pacing timer, and the public calls
 * reach it through blocking queued calls. A request goes from accept() to onRequest() and
 * answer(); long answers are then kept going by feed() as the socket drains, or by tick() at a set
 * rate. Both sides share the counters in State.
 */
#include "hostileserver.h"

#include <QHash>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <chrono>

namespace {

constexpr qint64 kInFlight = 512 << 10; // what a fast route keeps queued per socket
constexpr int kTickMs = 10;

// A deflate stream that never ends: one literal space, then back-references
// of 258 bytes at distance 1, in fixed-Huffman blocks that are never final.
// With 1022 references a block is 13 304 bits (a whole number of bytes), so
// the same bytes can be sent again and again; each inflates to 263 677.
class BitWriter
{
public:
    void bits(quint32 value, int count) // least significant bit first
    {
        for (int i = 0; i < count; ++i)
            bit((value >> i) & 1);
    }
    void code(quint32 value, int count) // Huffman codes: most significant bit first
    {
        for (int i = count - 1; i >= 0; --i)
            bit((value >> i) & 1);
    }
    QByteArray bytes() const { return _out; }
    // Bits waiting in the unfinished byte; bytes() leaves them out.
    int pending() const { return _n; }

private:
    void bit(quint32 b)
    {
        // The first bit lands in the lowest position of the byte: bits(0, 1) and then bits(1, 2)
        // store 0, 1, 0, which makes the low three bits 2.
        _cur |= quint8(b << _n);
        if (++_n == 8) {
            _out.append(char(_cur));
            _cur = 0;
            _n = 0;
        }
    }
    QByteArray _out;
    quint8 _cur = 0;
    int _n = 0;
};

QByteArray spaceBlock()
{
    BitWriter w;
    w.bits(0, 1);          // not the final block
    w.bits(1, 2);          // fixed Huffman codes
    w.code(0x30 + ' ', 8); // literal ' '
    for (int i = 0; i < 1022; ++i) {
        // Fixed codes for 280 to 287 are 8 bits long and start at 0xC0, so 285 is 0xC0 + 5. It
        // carries no extra length bits.
        w.code(0xC5, 8);   // length code 285: 258 bytes
        w.code(0, 5);      // distance code 0: distance 1
    }
    w.code(0, 7);          // end of block
    // Copies are sent back to back, so a block must end on a byte boundary; leftover bits would be
    // missing from bytes() and break the stream at the next copy.
    Q_ASSERT(w.pending() == 0);
    return w.bytes();
}

const QByteArray &gzipHeader()
{
    // The length is explicit because the data holds zero bytes; read as a C string it would end
    // after three bytes.
    static const QByteArray h("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
    return h;
}

QByteArray endlessChunk()
{
    // A JSON-looking run of strings: the body is never complete anyway.
    QByteArray c;
    // Each string ends with a comma, so repeated chunks continue the array that answer() opens
    // with "[".
    c.reserve(64 << 10);
    while (c.size() < (64 << 10))
        c += "\"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx\",";
    return c;
}

const char *kHealthy = R"({"user_info":{"username":"u","auth":1,"status":"Active","exp_date":null},"server_info":{"url":"127.0.0.1"}})";

} // namespace

class HostileServer::Worker : public QObject
{
public:
    // The server and the timer are children of the worker, so moveToThread() takes them along.
    Worker(std::shared_ptr<State> st) : _st(std::move(st)), _server(this), _tick(this)
    {
        connect(&_server, &QTcpServer::newConnection, this, &Worker::accept);
        connect(&_tick, &QTimer::timeout, this, &Worker::tick);
        _chunk = endlessChunk();
        _block = spaceBlock();
    }

    ~Worker() override
    {
        // The sockets are children of _server and outlive _conns during destruction. Without the
        // disconnect, a late signal from one would run a handler on members that are already gone.
        for (Conn *c : std::as_const(_conns)) {
            if (c->socket)
                c->socket->disconnect(this);
            delete c;
        }
    }

    quint16 listen()
    {
        if (!_server.listen(QHostAddress::LocalHost, 0))
            return 0;
        // A timer must be started in the thread it lives in, so listen() has to run in the
        // worker's thread.
        _tick.start(kTickMs);
        return _server.serverPort();
    }

    void setBody(QByteArray body, qint64 rate)
    {
        _body = std::move(body);
        _rate = rate;
    }

private:
    enum class Route { Healthy, Endless, Endless500, Silent, GzipBomb, Loop, ToFile, Body, Cut };
    // State of one client connection. _conns owns it; it is deleted when the socket disconnects or
    // with the worker.
    struct Conn {
        QPointer<QTcpSocket> socket;
        QByteArray request;
        Route route = Route::Healthy;
        bool streaming = false; // an answer that goes on is being sent
        qint64 offset = 0;      // of the paced body
    };

    void accept()
    {
        // One signal can stand for several waiting connections, so all are taken.
        while (QTcpSocket *s = _server.nextPendingConnection()) {
            ++_st->accepted;
            auto *c = new Conn{s};
            _conns.insert(s, c);
            connect(s, &QTcpSocket::readyRead, this, [this, s] { onRequest(s); });
            connect(s, &QTcpSocket::bytesWritten, this, [this, s] { feed(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                ++_st->closed;
                // Taken out of the table before it is deleted, so a later lookup for this socket
                // gives null, which onRequest() and feed() check for.
                Conn *c = _conns.take(s);
                if (c && c->streaming) {
                    --_st->streams;
                    // Recorded only when the client left during a running answer. The offset moves
                    // only for the body route and is 0 for the others.
                    _st->closedSent = c->offset;
                    _st->closedAt = HostileServer::nowMs();
                }
                delete c;
                s->deleteLater();
            });
        }
    }

    static Route routeOf(const QByteArray &path)
    {
        // "/body/x?y" gives "body" and "/silent?x=1" gives "silent"; an unknown name gets the
        // healthy answer.
        const QByteArray first = path.mid(1).split('/').value(0).split('?').value(0);
        if (first == "endless")
            return Route::Endless;
        if (first == "endless500")
            return Route::Endless500;
        if (first == "silent")
            return Route::Silent;
        if (first == "gzipbomb")
            return Route::GzipBomb;
        if (first == "loop")
            return Route::Loop;
        if (first == "tofile")
            return Route::ToFile;
        if (first == "body")
            return Route::Body;
        if (first == "cut")
            return Route::Cut;
        return Route::Healthy;
    }

    void onRequest(QTcpSocket *s)
    {
        Conn *c = _conns.value(s);
        if (!c)
            return;
        c->request += s->readAll();
        // A request head can arrive in pieces and several can arrive together, so each complete
        // one is answered in turn. Bytes read during a streaming answer stay in the buffer until
        // sendBody() ends it.
        for (;;) {
            if (c->streaming)
                return; // whatever else the client sends is ignored
            const qsizetype end = c->request.indexOf("\r\n\r\n");
            if (end < 0)
                return;
            const QByteArray head = c->request.left(end);
            c->request.remove(0, end + 4);
            const QList<QByteArray> first = head.split('\n').value(0).split(' ');
            const QByteArray path = first.value(1);
            c->route = routeOf(path);
            ++_st->requests;
            answer(*c, path);
        }
    }

    void answer(Conn &c, const QByteArray &path)
    {
        QTcpSocket *s = c.socket;
        // Short answers return from inside the switch; the cases that break go on to be marked as
        // streaming and fed below it.
        switch (c.route) {
        case Route::Healthy: {
            ++_st->healthy;
            const QByteArray body(kHealthy);
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size())
                     + "\r\n\r\n" + body);
            _st->sent += body.size();
            return;
        }
        case Route::Silent:
            // Nothing is written, but the connection counts as a stream until the client closes
            // it.
            c.streaming = true;
            ++_st->streams;
            return;
        case Route::Loop:
            // The target is the requested path itself, so a client that follows it arrives here
            // again.
            s->write("HTTP/1.1 302 Found\r\nLocation: " + path + "\r\nContent-Length: 0\r\n\r\n");
            return;
        case Route::ToFile:
            s->write("HTTP/1.1 302 Found\r\nLocation: file:///etc/hostname\r\nContent-Length: 0\r\n\r\n");
            return;
        case Route::Cut:
            // Announces 100000 bytes and sends 10. disconnectFromHost() still writes out what is
            // queued before it closes.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 100000\r\n\r\n[{\"num\":1,");
            s->disconnectFromHost();
            return;
        case Route::Endless:
        case Route::Endless500:
            s->write(c.route == Route::Endless ? "HTTP/1.1 200 OK\r\n" : "HTTP/1.1 500 Internal Server Error\r\n");
            // With no Content-Length the body ends only when the connection closes, so the client
            // cannot tell how much is to come.
            s->write("Content-Type: application/json\r\nConnection: close\r\n\r\n[");
            break;
        case Route::GzipBomb:
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Encoding: gzip\r\nConnection: close\r\n\r\n");
            s->write(gzipHeader());
            break;
        case Route::Body:
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(_body.size())
                     + "\r\n\r\n");
            break;
        }
        c.streaming = true;
        ++_st->streams;
        feed(s);
    }

    // Keeps a fast route's socket supplied; paced bodies go out on the tick.
    void feed(QTcpSocket *s)
    {
        Conn *c = _conns.value(s);
        if (!c || !c->streaming || s->state() != QAbstractSocket::ConnectedState)
            return;
        if (c->route == Route::Body) {
            // At rate 0 each bytesWritten signal tops the queue up again, so the body goes out as
            // fast as the client reads.
            if (_rate == 0)
                sendBody(*c, kInFlight);
            return;
        }
        if (c->route != Route::Endless && c->route != Route::Endless500 && c->route != Route::GzipBomb)
            return;
        const QByteArray &piece = c->route == Route::GzipBomb ? _block : _chunk;
        // The socket buffers whatever it is given, so this limit keeps memory bounded when the
        // client reads slowly. The queue can pass it by less than one piece.
        while (s->bytesToWrite() < kInFlight) {
            s->write(piece);
            _st->sent += piece.size();
        }
    }

    void sendBody(Conn &c, qint64 budget)
    {
        QTcpSocket *s = c.socket;
        while (budget > 0 && c.offset < _body.size() && s->bytesToWrite() < kInFlight) {
            // The smallest of the remaining budget, the rest of the body and 64 KiB, so neither
            // the rate nor the end of the body is overrun.
            const qint64 n = std::min({budget, qint64(_body.size()) - c.offset, qint64(64 << 10)});
            s->write(_body.constData() + c.offset, n);
            c.offset += n;
            budget -= n;
            _st->sent += n;
        }
        if (c.offset >= _body.size()) {
            // Sent whole: the connection serves the next request.
            c.streaming = false;
            c.offset = 0;
            --_st->streams;
            // Queued, because this can run inside onRequest() or inside the loop over _conns in
            // tick(), and neither should be re-entered. The guarded pointer covers a socket that
            // is deleted before the call runs.
            QMetaObject::invokeMethod(this, [this, sock = QPointer<QTcpSocket>(s)] {
                if (sock)
                    onRequest(sock);
            }, Qt::QueuedConnection);
        }
    }

    void tick()
    {
        if (_rate == 0)
            return;
        for (Conn *c : std::as_const(_conns)) {
            // The budget is the share of one tick: 100000 bytes per second gives 1000 bytes every
            // 10 ms.
            if (c->socket && c->streaming && c->route == Route::Body && c->socket->state() == QAbstractSocket::ConnectedState)
                sendBody(*c, _rate * kTickMs / 1000);
        }
    }

    std::shared_ptr<State> _st;
    QTcpServer _server;
    QTimer _tick;
    QHash<QTcpSocket *, Conn *> _conns;
    QByteArray _chunk, _block, _body;
    qint64 _rate = 0;
};

HostileServer::HostileServer() : _state(std::make_shared<State>()) {}

qint64 HostileServer::nowMs()
{
    using namespace std::chrono;
    // A steady clock never jumps backwards, but its values only serve for differences, not as a
    // time of day.
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

HostileServer::~HostileServer()
{
    if (!_thread)
        return;
    // The worker's sockets and timer belong to its thread, so it is deleted there. The call blocks
    // until that is done, because the event loop that runs it is stopped next.
    QMetaObject::invokeMethod(_worker, [w = _worker] { delete w; }, Qt::BlockingQueuedConnection);
    _thread->quit();
    _thread->wait();
    delete _thread;
}

bool HostileServer::start()
{
    _thread = new QThread;
    _thread->setObjectName(QStringLiteral("hostile-server"));
    _thread->start();
    // Created without a parent, since an object with one cannot be moved to another thread.
    _worker = new Worker(_state);
    _worker->moveToThread(_thread);
    // Blocks until the worker is listening, so _port is set when start() returns; 0 means that
    // listening failed.
    QMetaObject::invokeMethod(_worker, [this] { _port = _worker->listen(); }, Qt::BlockingQueuedConnection);
    return _port != 0;
}

QString HostileServer::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

void HostileServer::setBody(QByteArray body, qint64 bytesPerSecond)
{
    // Needs the worker that start() creates. It returns once the body is in place, so a request
    // sent afterwards gets the new one. The lambda is mutable so that the bytes can be moved on.
    QMetaObject::invokeMethod(
        _worker, [w = _worker, b = std::move(body), bytesPerSecond]() mutable { w->setBody(std::move(b), bytesPerSecond); },
        Qt::BlockingQueuedConnection);
}
