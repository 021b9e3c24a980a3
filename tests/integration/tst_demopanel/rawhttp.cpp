/*
 * Speaks HTTP/1.1 over a plain loopback socket and reports the bytes, and the way the connection
 * ended, as they are on the wire. The constructor connects, send() writes the request, read()
 * splits the answer into head and body and notes why it stopped, and readOn() goes on counting on
 * the same socket. They share m_fd: -1 means no connection, and send() and both readers then
 * return at once.
 */
#include "rawhttp.h"

#include <QElapsedTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

RawHttp::RawHttp(quint16 port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (m_fd >= 0 && ::connect(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        close();
}

RawHttp::~RawHttp() { close(); }

void RawHttp::close() {
    if (m_fd >= 0)
        ::close(m_fd);
    // With -1 here a second close(), such as the destructor's after an explicit one, does nothing
    // instead of closing a number that may by then belong to another file.
    m_fd = -1;
}

bool RawHttp::send(const QByteArray &method, const QByteArray &target, const QByteArray &extraHeaders,
                   const QByteArray &body) {
    if (m_fd < 0)
        return false;
    const QByteArray req = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: QZPlayer\r\n"
                           "Connection: close\r\n" + extraHeaders + "\r\n" + body;
    qsizetype sent = 0;
    while (sent < req.size()) {
        // The kernel may take only part of the request, so the loop resumes at the first unsent
        // byte. MSG_NOSIGNAL turns a write to a closed connection into an error; without it
        // SIGPIPE would end the test process.
        const ssize_t n = ::send(m_fd, req.constData() + sent, size_t(req.size() - sent), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += n;
    }
    return true;
}

RawHttp::Answer RawHttp::read(qint64 limit, int idleMs, int maxMs, qint64 keep) {
    Answer a;
    if (m_fd < 0)
        return a;
    QByteArray head;
    bool inBody = false;
    static char buf[1 << 20];
    QElapsedTimer since;
    since.start();
    for (;;) {
        int wait = idleMs;
        // idleMs starts anew with each poll, while maxMs counts from the start of the call. With
        // idleMs 1000, maxMs 3000 and 2800 ms gone, this poll waits 200 ms.
        if (maxMs >= 0)
            wait = int(std::min<qint64>(wait, std::max<qint64>(0, maxMs - since.elapsed())));
        pollfd p{m_fd, POLLIN, 0};
        const int r = ::poll(&p, 1, wait);
        if (r == 0) {
            a.end = End::Timeout;
            break;
        }
        const ssize_t n = ::recv(m_fd, buf, sizeof buf, 0);
        if (n == 0) {
            a.end = End::Eof;
            break;
        }
        if (n < 0) {
            if (errno == EINTR)
                continue;
            a.end = errno == ECONNRESET ? End::Reset : End::Eof;
            break;
        }
        qsizetype from = 0;
        if (!inBody) {
            // The blank line can arrive split over two reads, so the search runs over everything
            // collected so far.
            head.append(buf, n);
            const qsizetype end = head.indexOf("\r\n\r\n");
            if (end < 0)
                continue;
            inBody = true;
            const QByteArray rest = head.mid(end + 4);
            head.truncate(end);
            a.head = head;
            // Splitting at the line feed leaves a carriage return on the lines, which trimmed()
            // takes off the values.
            const QList<QByteArray> lines = head.split('\n');
            a.status = lines.value(0).split(' ').value(1).toInt();
            for (int i = 1; i < lines.size(); ++i) {
                const qsizetype c = lines[i].indexOf(':');
                if (c > 0)
                    a.headers[lines[i].left(c).trimmed().toLower()] = lines[i].mid(c + 1).trimmed();
            }
            a.bodyBytes += rest.size();
            a.body += rest.left(keep);
            from = n; // the whole buffer went through head
        }
        if (from < n) {
            const qint64 got = n - from;
            if (a.body.size() < keep)
                a.body.append(buf + from, qsizetype(std::min<qint64>(got, keep - a.body.size())));
            a.bodyBytes += got;
        }
        // Checked after the whole buffer is counted, so bodyBytes can exceed limit. A limit of 0
        // stops as soon as the head is complete.
        if (a.bodyBytes >= limit) {
            a.end = End::Limit;
            break;
        }
    }
    // The connection ended before the blank line: the partial head is handed over, with status
    // still 0.
    if (!inBody)
        a.head = head;
    return a;
}

qint64 RawHttp::readOn(qint64 limit, int idleMs, End &end) {
    static char buf[1 << 20];
    qint64 got = 0;
    end = End::Limit;
    while (m_fd >= 0 && got < limit) {
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, idleMs) == 0) {
            end = End::Timeout;
            break;
        }
        // Asks for no more than is left of limit, so unlike read() this never takes bytes beyond
        // it from the socket.
        const ssize_t n = ::recv(m_fd, buf, size_t(std::min<qint64>(limit - got, qint64(sizeof buf))), 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR)
                continue;
            end = n < 0 && errno == ECONNRESET ? End::Reset : End::Eof;
            break;
        }
        got += n;
    }
    return got;
}
