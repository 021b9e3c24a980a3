#pragma once

#include "core/tasks.h"
#include "features/logos/logo_disk.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QUrl>

#include <QCoroTask>

#include <deque>
#include <memory>
#include <optional>
#include <vector>

class Clock;
class Config;
class QNetworkAccessManager;
class QThreadPool;
namespace qz {
class Services;
}

// One download of a logo address: pending until finished, then whether it
// gave a usable logo (its bytes are in the table of results of Logos).
class LogoDownload : public QObject
{
    Q_OBJECT
public:
    bool finished() const { return _finished; }
    bool hasLogo() const { return _hasLogo; }
signals:
    void done();

private:
    friend class Logos;
    bool _finished = false;
    bool _started = false;
    bool _hasLogo = false;
    int _queued = 0;    // entries in the queue of downloads to start
};

// The channel logos of one run (services.get<Logos>()). Every address is downloaded once
// while its download stays in the table of downloads (emptied whenever a
// finished download finds more than 2000 in it), and every result stays in
// the table of results: the logo's bytes, or "none" when the address gives
// no usable logo (no answer in 10 s, a status other than 200, the header
// "x-vemo-icon: missing", an empty body, or the logo service's placeholder
// picture, known by its MD5 digest). Usable logos are also kept on disk, so
// that a new run does not download them again.
//
// Downloads never wait for one another: they run on several HTTP clients at
// once (a client opens at most six connections to one server, and a logo
// that never answers holds one for 10 s), the addresses asked for last go
// first, and each download is capped in size and time.
class Logos : public QObject
{
    Q_OBJECT
public:
    static constexpr int resetAbove = 2000;         // downloads kept before the table is emptied
    static constexpr qint64 timeoutMs = 10000;
    static constexpr qint64 maxLogoBytes = 2ll << 20;
    static constexpr int clients = 4;               // HTTP clients ...
    static constexpr int perClient = 6;             // ... and downloads on each at once

    // The image provider of channel logos.
    static constexpr const char *imageProvider = "qzlogo";

    struct Settings {
        QString placeholderMd5;             // lower-case hex; empty: no digest check
        QString diskDir;                    // empty: nothing kept on disk
        qint64 diskBytes = 64ll << 20;
        qint64 maxBytes = maxLogoBytes;     // one download's cap
        // Bytes of results held in memory; beyond it the oldest results are
        // forgotten and come back from the disk when drawn again.
        qint64 memoryBytes = 96ll << 20;
        // The image provider that draws these pictures.
        QString provider = QString::fromLatin1(imageProvider);

        static Settings fromConfig(const Config &config);
    };

    using Download = LogoDownload;

    // What a box shows for an address at this moment.
    enum class Look { Empty, Badge, Picture };

    // The logos of the current services.
    static Logos &get();

    // With the settings of the services' configuration, or the given ones.
    explicit Logos(qz::Services &services, QObject *parent = nullptr);
    Logos(qz::Services &services, Settings settings, QObject *parent = nullptr);
    ~Logos() override;

    qz::TaskScope &tasks() { return _tasks; }

    // The download of the address from the table, started when there is none.
    std::shared_ptr<Download> download(const QString &address);
    // The result kept for the address: nothing when none is known yet, else
    // whether it is a logo (true) or none (false).
    std::optional<bool> known(const QString &address) const;
    // The bytes kept for the address, empty when none are in memory.
    QByteArray bytes(const QString &address) const;
    // What to draw: a finished download draws its result; while it runs, a
    // known result draws at once (a logo: the picture, none: the badge) and
    // an unknown one draws nothing.
    static Look look(const Download &d, std::optional<bool> known);

    // What the decoding threads read: the results and the disk of these
    // logos. A copy may be used on any thread and outlive the logos.
    class Reader
    {
    public:
        Reader() = default;
        // The bytes of an address for decoding: from the results, else from
        // the disk; empty when neither holds them.
        QByteArray bytes(const QString &address) const;

    private:
        friend class Logos;
        struct Table;
        explicit Reader(std::shared_ptr<Table> t) : _t(std::move(t)) {}
        std::shared_ptr<Table> _t;
    };
    Reader reader() const { return Reader(_done); }
    QByteArray bytesForDecode(const QString &address) const { return reader().bytes(address); }
    // The image address under which an image provider ("qzlogo" unless
    // another is named) draws the picture of an address; path: what comes
    // before the address in the image id (the provider's options).
    static QUrl imageUrl(const QString &address, const QString &provider = QString::fromLatin1(imageProvider),
                         const QString &path = {});
    // The address of an image id (its last part).
    static QString addressOfImage(const QString &id);
    // The image address of these pictures' provider.
    QUrl image(const QString &address, const QString &path = {}) const { return imageUrl(address, _s.provider, path); }

    // Whether an answer means "no logo".
    static bool missing(int status, const QByteArray &iconHeader, const QByteArray &body, const QString &placeholderMd5);

    // State, for tests and benchmarks.
    int downloadsStarted() const { return _started; }
    int networkRequests() const { return _requests; }
    int downloadsHeld() const { return int(_logos.size()); }
    int resultsHeld() const;
    qint64 resultBytesHeld() const;
    int running() const { return _running; }
    int queued() const { return int(_queue.size()); }
    LogoDiskCache *disk() const;

signals:
    // A download finished (its result is in the table of results).
    void finished(const QString &address);

private:
    struct Pending {
        QString address;
        std::shared_ptr<Download> download;
    };
    struct Known {
        bool has = false;       // bytes, or none
        QByteArray bytes;
        quint64 seq = 0;
    };
    // The table of results, shared with the threads that decode logos.
    using DoneTable = Reader::Table;
    void schedulePump();
    void pump();
    qz::Job<> run(QString address, std::shared_ptr<Download> d);
    qz::Job<std::optional<QByteArray>> fetch(QString address);
    void finish(const QString &address, const std::shared_ptr<Download> &d, std::optional<QByteArray> result);
    int freeClient() const;

    Clock &_clock;
    Settings _s;
    std::shared_ptr<DoneTable> _done;                   // the table of results
    QThreadPool *_diskWorker;
    std::vector<QNetworkAccessManager *> _http;
    std::vector<int> _load;                             // downloads on each client

    QHash<QString, std::shared_ptr<Download>> _logos;   // the table of downloads

    std::vector<Pending> _queue;                        // not started; the last goes first
    bool _pumpScheduled = false;
    int _running = 0;
    int _started = 0;
    int _requests = 0;
    qz::TaskScope _tasks;                               // last: its work ends before the rest goes
};

struct Logos::Reader::Table {
    mutable QMutex m;
    QHash<QString, Logos::Known> results;
    std::deque<std::pair<quint64, QString>> order;      // oldest first
    qint64 bytes = 0;
    quint64 seq = 0;
    std::shared_ptr<LogoDiskCache> disk;
};
