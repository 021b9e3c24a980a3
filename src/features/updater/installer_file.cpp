/*
 * Brings a remote file to disk and starts it as a separate process. fetchToFile is a coroutine
 * whose reply signals do the work: readyRead checks the head, then writes, hashes and counts chunk
 * after chunk, while the coroutine waits for the end and settles the result. They share one
 * Transfer, whose over flag lets the first failure or cancel stand. makePrivateDir has to come
 * before the fetch, because opening the file does not create its folder. startDetached sets the
 * owner's permissions, has safeToStart examine the file, and then launches it.
 */
#include "features/updater/installer_file.h"

#include "core/clock.h"
#include "core/qzhttp.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QProcess>

#include <memory>

#ifndef Q_OS_WIN
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace updater {

namespace {

// 256 << 10 is 262144 bytes, the most a single read takes; the reply may buffer four times that, 1
// MiB.
constexpr qint64 chunkBytes = 256 << 10;

// Held through a shared pointer by the coroutine and the lambdas it connects, so it stays valid
// for whichever of them runs last.
struct Transfer {
    QFile file;
    QCryptographicHash hash{QCryptographicHash::Sha256};
    Fetched out;
    bool over = false; // failed or cancelled: nothing more is written
    bool headRead = false;
};

} // namespace

QCoro::Task<Fetched> fetchToFile(FetchRequest req)
{
    auto t = std::make_shared<Transfer>();
    t->file.setFileName(req.file);
    if (!t->file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        t->out.failure = QStringLiteral("file");
        co_return t->out;
    }
    t->file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);

    QNetworkRequest nr(req.url);
    nr.setHeader(QNetworkRequest::UserAgentHeader, QByteArray(QzHttp::userAgent));
    nr.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    QPointer<QNetworkReply> reply = req.client->get(nr);
    // With a bounded buffer Qt stops reading from the socket when it is full. Unbounded, a fast
    // server and a slow disk would let the answer pile up in memory.
    reply->setReadBufferSize(chunkBytes * 4);

    const auto fail = [t, reply](const QString &why) {
        // The first reason stays. A later call only queues another abort, which is skipped once
        // the reply has finished.
        if (!t->over) {
            t->over = true;
            t->out.failure = why;
        }
        // Not from inside the reply's own signal: it ends from the event loop.
        if (reply)
            QMetaObject::invokeMethod(reply, [reply] {
                if (reply && !reply->isFinished())
                    reply->abort();
            }, Qt::QueuedConnection);
    };
    // The status and the announced length, from the first bytes on.
    const auto readHead = [t, reply, fail, room = req.room, allowed = req.allowed] {
        // Both readyRead and the end of the transfer call this, but the checks run only once.
        if (t->headRead || !reply)
            return;
        t->headRead = true;
        // After redirects reply->url() is the final address, so this tests where the answer really
        // came from.
        if (allowed && !allowed(reply->url())) {
            fail(QStringLiteral("https"));
            return;
        }
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status != 200) {
            fail(QStringLiteral("HTTP %1").arg(status));
            return;
        }
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        // Zero stands for "no length announced", and a negative value is folded into it.
        t->out.total = length.isValid() ? std::max<qint64>(0, length.toLongLong()) : 0;
        if (t->out.total > room)
            fail(QStringLiteral("disk"));
    };
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [t, reply, fail, readHead, cap = req.capWithoutLength, room = req.room, progress = req.progress] {
                         readHead();
                         // The limit is tested before the write. With 1000 bytes announced and 900
                         // received, a chunk of 150 would make 1050, so nothing of that chunk
                         // reaches the file.
                         const qint64 limit = t->out.total > 0 ? t->out.total : cap;
                         while (!t->over && reply && reply->bytesAvailable() > 0) {
                             const QByteArray chunk = reply->read(chunkBytes);
                             if (t->out.received + chunk.size() > limit) {
                                 fail(QStringLiteral("size"));
                                 break;
                             }
                             // Matters when no length came: readHead then had nothing to compare
                             // with the free space, and the cap may be larger than it.
                             if (t->out.received + chunk.size() > room) {
                                 fail(QStringLiteral("disk"));
                                 break;
                             }
                             // Hash and count follow only a complete write, so the digest
                             // describes the bytes handed to the file.
                             if (t->file.write(chunk) != chunk.size()) {
                                 fail(QStringLiteral("file"));
                                 break;
                             }
                             t->hash.addData(chunk);
                             t->out.received += chunk.size();
                         }
                         if (!t->over && progress)
                             progress(t->out.received, t->out.total);
                     });

    // The waiting coroutine resumes from the event loop, never from inside
    // the reply's own signal.
    qz::Once<bool> ended;
    QObject::connect(reply, &QNetworkReply::finished, reply, [reply, sink = ended.sink()] {
        QMetaObject::invokeMethod(reply, [sink] { sink(true); }, Qt::QueuedConnection);
    });
    const qz::StopCallback onCancel = req.cancel.onStop([t, reply] {
        // The flag goes up before abort(), which emits finished at once; whatever runs from that
        // signal must already find the transfer over.
        if (!t->over) {
            t->over = true;
            t->out.cancelled = true;
        }
        if (reply)
            reply->abort();
    });
    co_await ended;

    if (reply) {
        // An answer without a body brings no readyRead, so its address, status and length are
        // checked here.
        readHead();
        // A transfer that ends early without an error is caught by the count: 900 bytes of an
        // announced 1000 give "size". Without an announced length there is nothing to compare.
        if (!t->over) {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            if (status != 0 && status != 200)
                t->out.failure = QStringLiteral("HTTP %1").arg(status);
            else if (reply->error() != QNetworkReply::NoError)
                t->out.failure = reply->errorString();
            else if (t->out.total > 0 && t->out.received != t->out.total)
                t->out.failure = QStringLiteral("size");
        }
        reply->disconnect();
        reply->deleteLater();
    }
    // close() writes out what QFile still buffers, so a full disk may show only now. That is why
    // error() is read afterwards.
    t->file.close();
    if (t->out.failure.isEmpty() && !t->out.cancelled && t->file.error() != QFileDevice::NoError)
        t->out.failure = QStringLiteral("file");
    t->out.sha256 = QString::fromLatin1(t->hash.result().toHex());
    co_return t->out;
}

#ifdef Q_OS_WIN

QString makePrivateDir(const QString &dir)
{
    // The user's temporary folder is the user's own.
    return QDir().mkpath(dir) ? QString() : QStringLiteral("folder");
}

bool safeToStart(const QString &file)
{
    return QFileInfo(file).isFile();
}

#else

namespace {

bool ownedDir(const struct stat &st)
{
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid();
}

} // namespace

QString makePrivateDir(const QString &dir)
{
    const QByteArray path = QFile::encodeName(dir);
    // Missing parents get the ordinary permissions; only the last folder is made with 0700.
    if (!QDir().mkpath(QFileInfo(dir).absolutePath()))
        return QStringLiteral("folder");
    // An entry that already exists is no failure yet; lstat below looks at the entry itself, not
    // at a link's target, and decides.
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return QStringLiteral("folder");
    struct stat st {};
    // A link or another user's folder in its place is never used.
    if (::lstat(path.constData(), &st) != 0 || !ownedDir(st))
        return QStringLiteral("folder");
    // 077 covers all group and other bits: a folder left at 0755 gives 055 and is narrowed to
    // 0700.
    if ((st.st_mode & 077) != 0 && ::chmod(path.constData(), 0700) != 0)
        return QStringLiteral("folder");
    return {};
}

bool safeToStart(const QString &file)
{
    const QByteArray path = QFile::encodeName(file);
    const QByteArray dir = QFile::encodeName(QFileInfo(file).absolutePath());
    struct stat d {};
    struct stat f {};
    // 022 covers the write bits of group and others: 0755 passes, 0775 gives 020 and is refused.
    if (::lstat(dir.constData(), &d) != 0 || !ownedDir(d) || (d.st_mode & 022) != 0)
        return false;
    // A link count of 1 means that no second hard link leads to the same file; a symbolic link
    // already fails S_ISREG.
    return ::lstat(path.constData(), &f) == 0 && S_ISREG(f.st_mode) && f.st_uid == geteuid() && f.st_nlink == 1;
}

#endif

bool startDetached(const QString &file, const QStringList &args)
{
    // fetchToFile leaves the file without an execute bit, and on Unix it could not be started
    // without one.
    if (!QFile::setPermissions(file, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner))
        return false;
    if (!safeToStart(file))
        return false;
    QProcess p;
    p.setProgram(file);
    p.setArguments(args);
    p.setWorkingDirectory(QFileInfo(file).absolutePath());
    // The null devices keep the child off this program's standard streams, as it goes on running
    // after this program has ended.
    p.setStandardInputFile(QProcess::nullDevice());
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setStandardErrorFile(QProcess::nullDevice());
    return p.startDetached();
}

} // namespace updater
