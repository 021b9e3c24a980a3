/*
 * Gathers the bytes of each connection until a whole HTTP request is there, stores it for the test
 * to inspect and then answers or stays silent. Everything runs on socket signals, so the test's
 * event loop must turn.
 */
#include "collector.h"

#include <QTcpSocket>

Collector::Collector(QObject *parent) : QObject(parent)
{
    connect(&_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *s = _server.nextPendingConnection()) {
            ++connections;
            connect(s, &QTcpSocket::readyRead, this, [this, s] { readFrom(s); });
            connect(s, &QTcpSocket::disconnected, this, [this, s] {
                // Sockets are keyed by pointer; a later one at the same address must not inherit
                // old bytes.
                _buf.remove(s);
                s->deleteLater();
            });
        }
    });
}

Collector::~Collector()
{
    // Sockets go with the server; their signals must not reach a half-gone collector.
    for (QTcpSocket *s : _server.findChildren<QTcpSocket *>())
        s->disconnect(this);
}

bool Collector::start()
{
    // Port 0 lets the system pick a free one, so base() is usable only after this.
    return _server.listen(QHostAddress::LocalHost, 0);
}

QString Collector::base() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(_server.serverPort());
}

void Collector::readFrom(QTcpSocket *s)
{
    QByteArray &buf = _buf[s];
    buf += s->readAll();
    // Caps a request at 16 MiB. abort() emits disconnected at once, which removes buf, so nothing
    // may touch it afterwards.
    if (buf.size() > (16 << 20)) {
        s->abort();
        return;
    }
    const qsizetype end = buf.indexOf("\r\n\r\n");
    if (end < 0)
        return;
    Request r;
    const QList<QByteArray> head = buf.left(end).split('\n');
    const QList<QByteArray> first = head.value(0).trimmed().split(' ');
    r.method = first.value(0);
    r.path = first.value(1);
    for (qsizetype i = 1; i < head.size(); ++i) {
        const QByteArray line = head.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            r.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    const qsizetype length = r.headers.value("content-length").toLongLong();
    // The body is incomplete: the bytes stay and the next readyRead parses from the beginning.
    if (buf.size() < end + 4 + length)
        return;
    r.body = buf.mid(end + 4, length);
    buf.remove(0, end + 4 + length);
    requests << r;
    if (status == 0)
        return;
    s->write("HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}");
    s->disconnectFromHost();
}
