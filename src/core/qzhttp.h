#pragma once

#include <QByteArray>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPair>
#include <QQmlNetworkAccessManagerFactory>
#include <QUrl>

#include "core/tasks.h"

#include <QCoroTask>

#include <atomic>
#include <functional>
#include <memory>

// Every HTTP client of the app core comes from here and identifies itself as
// "QZPlayer". Streams played by libmpv do not pass through it.
class QzHttp
{
public:
    static constexpr const char *userAgent = "QZPlayer";
    // What is kept of the body of an answer whose status is no success: the
    // transfer ends once this much has arrived.
    static constexpr qint64 errorBodyBytes = 64 << 10;

    // A client of the platform's default kind with the User-Agent set.
    static QNetworkAccessManager *createHttpClient(QObject *parent = nullptr);
    // The client of the core's own requests (that of the current services).
    static QNetworkAccessManager &shared();
    // Installed on the QML engine so that images by address carry it too.
    static QQmlNetworkAccessManagerFactory *qmlFactory();

    struct Request {
        QUrl url;
        QByteArray method = "GET";
        QByteArray body;
        QList<QPair<QByteArray, QByteArray>> headers;
        qint64 timeoutMs = 20000;          // whole transfer, on the Clock
        qint64 maxBytes = 64ll << 20;      // larger answers (counted after decompression) are cut off and flagged
        bool followRedirects = true;
        QNetworkAccessManager *client = nullptr; // the shared client when not given
        // Transfer on the network thread (its own client), so that reading a
        // big answer never holds up the UI thread. The result still arrives
        // on the caller's thread; the time-out still runs on the Clock.
        bool background = false;
        // Bytes kept free after the body, for a parser that reads past the end
        // of its input: the body is then handed over as it is, never copied.
        qsizetype padding = 0;
        // When it stops (the owner of the request went), the transfer is
        // aborted and send() ends with qz::Cancelled at once.
        qz::StopToken stop;
    };

    struct Result {
        int status = 0;                    // HTTP status, 0 when none arrived
        QByteArray body;                   // with Request::padding free bytes after its end
        QNetworkReply::NetworkError error = QNetworkReply::NoError;
        QString errorText;
        bool timedOut = false;
        bool tooLarge = false;
        QList<QNetworkReply::RawHeaderPair> headers;

        bool ok() const
        {
            return !timedOut && !tooLarge && error == QNetworkReply::NoError && status >= 200 && status < 300;
        }
        QByteArray header(const QByteArray &name) const;
    };

    // A transfer ends in every case: with its answer, when the time runs out,
    // when the answer grows beyond the cap, or when the owner stops it (the
    // wait then ends with qz::Cancelled). An ended transfer has closed its
    // connection (unless it was complete and can be reused) and freed its
    // buffers; nothing goes on in the background.
    static QCoro::Task<Result> send(Request req);
    // Starts a transfer on nam, in nam's thread; done is called once, in that
    // thread, when it ends. Setting *timedOut (from any thread) before
    // aborting the reply marks the result as timed out.
    static QNetworkReply *start(QNetworkAccessManager &nam, const Request &req,
                                std::shared_ptr<std::atomic<bool>> timedOut, std::function<void(Result)> done);
    static QCoro::Task<Result> get(QUrl url, qint64 timeoutMs = 20000, qint64 maxBytes = 64ll << 20);

    // An empty body with room for `expected` bytes and the padding after them.
    static QByteArray bodyBuffer(qint64 expected, qsizetype padding);
    // Appends up to n bytes of dev to body, keeping `padding` bytes of room
    // after them (the room grows geometrically); the bytes read.
    static qint64 appendFrom(QIODevice &dev, QByteArray &body, qint64 n, qsizetype padding);
};
