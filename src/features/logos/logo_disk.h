#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

#include <optional>

// Channel logos kept on disk between runs, one file per logo address in a
// folder of the user's cache, with a bound on their total size: when a new
// logo would pass it, the logos used longest ago go first. Only usable logos
// are kept (the caller checks them); a kept logo that no longer passes the
// checks (the placeholder digest changed, a damaged file) is thrown away when
// it is read. Entries older than maxAgeMs are not used, so that a logo
// changed by the provider arrives again.
//
// Every method blocks on the file system and may be called from any thread;
// callers run them on a worker.
class LogoDiskCache
{
public:
    struct Settings {
        QString dir;                              // empty: nothing is kept
        qint64 maxBytes = 64ll << 20;
        qint64 maxAgeMs = 14ll * 24 * 3600 * 1000;
        QString placeholderMd5;                   // lower-case hex, or empty
    };

    explicit LogoDiskCache(Settings settings);

    const Settings &settings() const { return _s; }

    // The kept logo of the address, or nothing. nowMs: the time of the read
    // (ages are measured against it unless anyAge; it also marks the logo as
    // just used).
    std::optional<QByteArray> read(const QString &address, qint64 nowMs, bool anyAge = false);
    // Keeps the logo of the address (replacing an older one); false when it
    // cannot be written or is larger than the whole bound.
    bool write(const QString &address, const QByteArray &bytes, qint64 nowMs);

    // What the folder holds now (files of this cache only).
    qint64 totalBytes();
    int count();

    // The file name that holds an address.
    static QString fileName(const QString &address);
    // Whether logo bytes are usable at all: not empty and not the
    // placeholder picture (placeholderMd5 empty: no digest check).
    static bool usable(const QByteArray &bytes, const QString &placeholderMd5);

private:
    struct Entry {
        qint64 size = 0;
        qint64 usedMs = 0;
    };
    void loadLocked();
    void removeLocked(const QString &name);
    void evictLocked(const QString &keep);
    QString path(const QString &name) const;

    Settings _s;
    QMutex _m;
    bool _loaded = false;
    QHash<QString, Entry> _index; // file name -> size and last use
    qint64 _total = 0;
};
