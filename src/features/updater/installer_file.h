#pragma once

#include "core/tasks.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoroTask>

#include <functional>

class QNetworkAccessManager;

// The installer on its way to disk and from there to being started.
namespace updater {

struct FetchRequest {
    QUrl url;
    QString file;                    // written anew, readable and writable by this user only
    qint64 capWithoutLength = 0;     // the most accepted when the server announces no length
    qint64 room = 0;                 // free space for the file
    qz::StopToken cancel;            // when it stops, the transfer ends and the result says so
    std::function<void(qint64 received, qint64 total)> progress;
    QNetworkAccessManager *client = nullptr;
    // Where the answer may come from after redirects; any other address ends
    // the transfer with "https".
    std::function<bool(const QUrl &)> allowed;
};

struct Fetched {
    bool cancelled = false;
    QString failure;    // "" when the whole answer is in the file
    qint64 received = 0;
    qint64 total = 0;   // the announced length, 0 when none came
    QString sha256;     // lower-case hexadecimal digest of what was written
};

// Streams a 200 answer into the file chunk by chunk, digesting it on the way;
// nothing of it is held in memory. More than the announced length (or the
// cap), or more than the room, ends it with "size" or "disk"; another status
// with "HTTP " and the status; an answer from an address not allowed with
// "https"; a write error with "file".
QCoro::Task<Fetched> fetchToFile(FetchRequest req);

// Makes `dir` a folder only this user can enter and write (0700, the user's
// own, not a link). The failure text, or "" when it is ready.
QString makePrivateDir(const QString &dir);
// Whether `file` is a plain file of this user, not linked elsewhere, in a
// folder that no other user can write.
bool safeToStart(const QString &file);
// Makes the file executable for the user only and starts it with `args`,
// detached from this program. False when it did not start.
bool startDetached(const QString &file, const QStringList &args);

} // namespace updater
