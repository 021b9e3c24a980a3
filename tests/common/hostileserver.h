// A loopback HTTP server that misbehaves on purpose, for the tests of the
// HTTP layer. It runs in a thread of its own, so it keeps serving while a
// test blocks on a child process. What it does depends on the first segment
// of the path; everything after it is ignored, so a server address such as
// base() + "/endless" makes every API request of a client hit that route:
//   /endless/…        200, a body that never ends, sent as fast as it is read
//   /endless500/…     500, the same endless body
//   /silent/…         takes the request and never answers
//   /gzipbomb/…       200 with Content-Encoding gzip: a few kB a second that
//                     inflate to hundreds of MB, endlessly
//   /loop/…           302 to itself
//   /tofile/…         302 to a file:// address
//   /cut/…            200 announcing 100 000 bytes, sending 10, then closing
//   /body/…           200, the body given by setBody(), at its pace
//   anything else     200, a small sign-in answer (keeps the connection)
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>

class HostileServer
{
public:
    HostileServer();
    ~HostileServer();
    HostileServer(const HostileServer &) = delete;
    HostileServer &operator=(const HostileServer &) = delete;

    bool start();
    // "http://127.0.0.1:PORT"
    QString base() const;

    // The answer of /body/: these bytes with their Content-Length, at most
    // bytesPerSecond (0: as fast as they are read).
    void setBody(QByteArray body, qint64 bytesPerSecond = 0);

    // Body bytes handed to the sockets so far (all routes).
    qint64 bytesSent() const { return _state->sent.load(); }
    // Connections accepted so far, and those the client has closed.
    int connections() const { return _state->accepted.load(); }
    int closedByClient() const { return _state->closed.load(); }
    // Connections of the misbehaving routes that are still open.
    int openStreams() const { return _state->streams.load(); }
    // When the client last closed such a connection (steady clock, ms), and
    // the body bytes sent on it until then.
    qint64 lastStreamClosedAtMs() const { return _state->closedAt.load(); }
    qint64 lastStreamSent() const { return _state->closedSent.load(); }
    // The steady clock the server stamps with, in ms.
    static qint64 nowMs();
    // Requests received (all routes), and those of the healthy route.
    int requests() const { return _state->requests.load(); }
    int healthyRequests() const { return _state->healthy.load(); }

    struct State {
        std::atomic<qint64> sent{0};
        std::atomic<int> accepted{0};
        std::atomic<int> closed{0};
        std::atomic<int> streams{0};
        std::atomic<int> healthy{0};
        std::atomic<int> requests{0};
        std::atomic<qint64> closedAt{0};
        std::atomic<qint64> closedSent{0};
    };

private:
    class Worker;
    std::shared_ptr<State> _state;
    Worker *_worker = nullptr;
    class QThread *_thread = nullptr;
    quint16 _port = 0;
};
