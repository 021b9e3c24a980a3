/*
 * Serves one byte buffer over loopback HTTP as an endless, timer-paced stream. After start(),
 * onConnection() gathers each client's request up to the blank line, then answers with headers and
 * the burst; from there tick() feeds the client through send(). Everything runs on the event loop
 * of the object's thread, so a blocked loop stalls the stream too.
 */
#include "pacedserver.h"

#include <QTcpSocket>

namespace {
constexpr int kTickMs = 20;
}

PacedServer::PacedServer(QByteArray data, qint64 bytesPerSecond, qint64 burstBytes, QObject *parent)
    : QObject(parent), _data(std::move(data)), _rate(bytesPerSecond), _burst(burstBytes)
{
    connect(&_server, &QTcpServer::newConnection, this, &PacedServer::onConnection);
    connect(&_timer, &QTimer::timeout, this, &PacedServer::tick);
}

bool PacedServer::start()
{
    // Empty data is refused because send() takes the offset modulo its size. Port 0 lets the
    // system pick a free port, which url() reports.
    if (_data.isEmpty() || !_server.listen(QHostAddress::LocalHost, 0))
        return false;
    _timer.start(kTickMs);
    return true;
}

QString PacedServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(_server.serverPort()).arg(path);
}

void PacedServer::onConnection()
{
    while (QTcpSocket *s = _server.nextPendingConnection()) {
        auto *c = new Client{s};
        _clients << c;
        connect(s, &QTcpSocket::readyRead, this, [this, c] {
            if (!c->socket || c->started)
                return;
            c->request += c->socket->readAll();
            if (c->request.size() > 65536) {
                c->socket->abort();
                return;
            }
            if (!c->request.contains("\r\n\r\n"))
                return;
            for (const QByteArray &line : c->request.split('\n')) {
                if (line.toLower().startsWith("user-agent:"))
                    _userAgents << QString::fromLatin1(line.mid(11).trimmed());
            }
            c->started = true;
            c->socket->write("HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\n");
            send(*c, _burst);
        });
        // Deleting the socket clears the client's QPointer, which is how tick() learns that the
        // record can go.
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    }
}

void PacedServer::send(Client &c, qint64 bytes)
{
    while (bytes > 0 && c.socket) {
        const qint64 at = c.offset % _data.size();
        // One write stops at the end of the data: with 1000 bytes, offset 900 and 300 to send, it
        // writes 100, then 200 from the start.
        const qint64 n = std::min(bytes, qint64(_data.size()) - at);
        c.socket->write(_data.constData() + at, n);
        c.offset += n;
        bytes -= n;
    }
}

void PacedServer::tick()
{
    // At 500 000 bytes per second a tick adds 10 000, and skips a client that still has 50 000 or
    // more unwritten.
    for (auto it = _clients.begin(); it != _clients.end();) {
        Client *c = *it;
        if (!c->socket) {
            delete c;
            it = _clients.erase(it);
            continue;
        }
        // Keep a socket's own buffer small, so holding back is a real stall.
        if (c->started && !_held && c->socket->bytesToWrite() < _rate / 10)
            send(*c, _rate * kTickMs / 1000);
        ++it;
    }
}
