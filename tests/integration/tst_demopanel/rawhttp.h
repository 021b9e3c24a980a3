// A bare HTTP/1.1 client on a blocking socket, for answers that an ordinary
// client hides: a connection that never answers, a drip, a reset, a body that
// never ends, a gzip body as it is on the wire.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

class RawHttp {
public:
    enum class End { Eof, Reset, Timeout, Limit, NoConnection };

    struct Answer {
        QByteArray head; // status line and header lines
        int status = 0;
        QMap<QByteArray, QByteArray> headers; // lower-case names
        qint64 bodyBytes = 0; // counted, also past what is kept
        QByteArray body;      // the first bytes of the body
        End end = End::NoConnection;
        bool hasHeaders() const { return status > 0; }
    };

    // Connects to 127.0.0.1:port.
    explicit RawHttp(quint16 port);
    ~RawHttp();
    RawHttp(const RawHttp &) = delete;
    RawHttp &operator=(const RawHttp &) = delete;

    bool connected() const { return m_fd >= 0; }
    // Sends "METHOD target HTTP/1.1" with Host and Connection: close, extra
    // header lines ("Name: value\r\n" each) and the body as it is.
    bool send(const QByteArray &method, const QByteArray &target, const QByteArray &extraHeaders = {},
              const QByteArray &body = {});
    // Reads until the end of the connection, a reset, limit body bytes, or until
    // nothing arrives for idleMs or maxMs have passed (-1: no such bound). At
    // most keep body bytes are kept.
    Answer read(qint64 limit, int idleMs, int maxMs = -1, qint64 keep = 1 << 20);
    // After read(): reads on in the body, up to limit more bytes (or an end as in read()); the bytes read.
    qint64 readOn(qint64 limit, int idleMs, End &end);
    // Closes the socket (the server sees the client leave).
    void close();

private:
    int m_fd = -1;
};
