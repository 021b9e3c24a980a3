#include "core/diag_writer.h"

#include <QFile>
#include <QSaveFile>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#ifdef Q_OS_UNIX
#include <csignal>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>
#endif

namespace {

struct Job {
    bool rewrite = false;
    QByteArray bytes; // UTF-8 lines, each ended by a line feed
};

} // namespace

struct DiagFileWriter::State {
    QString path;
    std::string nativePath; // for the crash handler, made up front
    std::mutex lock;
    std::condition_variable wake, done;
    std::deque<Job> queue;
    quint64 queued = 0;  // jobs handed over
    quint64 written = 0; // jobs finished (written or given up)
    bool stop = false;
    bool writing = false;            // a batch is being written (outside the lock)
    std::atomic<bool> crashing{false}; // the crash handler takes over the queue
    std::thread thread;

    void run()
    {
        std::unique_lock g(lock);
        for (;;) {
            wake.wait(g, [this] { return stop || !queue.empty(); });
            if (queue.empty() || crashing)
                return; // stopping, and nothing left; or the process is going down
            std::deque<Job> batch;
            batch.swap(queue);
            writing = true;
            g.unlock();
            const quint64 n = write(batch);
            g.lock();
            writing = false;
            written += n;
            done.notify_all();
        }
    }

    // Consecutive appends go in one open-append-close.
    quint64 write(std::deque<Job> &batch) const
    {
        QByteArray appended;
        for (Job &j : batch) {
            if (j.rewrite) {
                flushAppended(appended);
                QSaveFile f(path);
                if (f.open(QIODevice::WriteOnly)) {
                    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
                    f.write(j.bytes);
                    f.commit();
                }
            } else {
                appended += j.bytes;
            }
        }
        flushAppended(appended);
        return batch.size();
    }

    void flushAppended(QByteArray &bytes) const
    {
        if (bytes.isEmpty())
            return;
        QFile f(path);
        const bool created = !f.exists();
        if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
            if (created)
                f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            f.write(bytes);
        }
        bytes.clear();
    }

    void push(Job job)
    {
        bool wasEmpty;
        {
            std::lock_guard g(lock);
            wasEmpty = queue.empty();
            queue.push_back(std::move(job));
            ++queued;
        }
        // A writer with work queued is awake already (or about to take it).
        if (wasEmpty)
            wake.notify_one();
    }
};

namespace {

// The writer the crash handler flushes: the newest one (there is one in
// practice).
std::atomic<DiagFileWriter::State *> crashTarget{nullptr};

} // namespace

DiagFileWriter::DiagFileWriter(const QString &path) : _s(std::make_shared<State>())
{
    _s->path = path;
    _s->nativePath = QFile::encodeName(path).toStdString();
    _s->thread = std::thread([s = _s.get()] { s->run(); });
    crashTarget = _s.get();
}

DiagFileWriter::~DiagFileWriter()
{
    State *self = _s.get();
    crashTarget.compare_exchange_strong(self, nullptr);
    {
        std::lock_guard g(_s->lock);
        _s->stop = true;
    }
    _s->wake.notify_one();
    _s->thread.join();
}

void DiagFileWriter::append(const QString &line)
{
    _s->push({false, line.toUtf8() + '\n'});
}

void DiagFileWriter::rewrite(const QStringList &lines)
{
    QByteArray all;
    for (const QString &l : lines)
        all += l.toUtf8() + '\n';
    _s->push({true, std::move(all)});
}

void DiagFileWriter::sync()
{
    std::unique_lock g(_s->lock);
    const quint64 target = _s->queued;
    _s->done.wait(g, [this, target] { return _s->written >= target; });
}

void DiagFileWriter::flushOnCrash()
{
#ifdef Q_OS_UNIX
    State *s = crashTarget.load();
    if (!s)
        return;
    // The writer thread takes no new batch from now on; one it is writing is
    // let finish (for a moment), so the lines stay in order.
    s->crashing = true;
    bool locked = false;
    for (int i = 0; i < 200 && !locked; ++i) {
        if (s->lock.try_lock()) {
            if (!s->writing) {
                locked = true;
                break;
            }
            s->lock.unlock();
        }
        const timespec ms{0, 1000000};
        nanosleep(&ms, nullptr);
    }
    if (!locked)
        return;
    const int fd = ::open(s->nativePath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd >= 0) {
        for (const Job &j : s->queue) {
            if (j.rewrite && ::ftruncate(fd, 0) != 0)
                continue;
            const char *p = j.bytes.constData();
            qsizetype left = j.bytes.size();
            while (left > 0) {
                const ssize_t n = ::write(fd, p, size_t(left));
                if (n <= 0)
                    break;
                p += n;
                left -= n;
            }
        }
        ::close(fd);
    }
    // The queue stays locked: the writer thread must not write it a second
    // time while the process ends.
#endif
}

#ifdef Q_OS_UNIX
namespace {

void onCrash(int sig)
{
    DiagFileWriter::flushOnCrash();
    // The usual course: the default action (a core dump, the exit status).
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}

} // namespace
#endif

void DiagFileWriter::installCrashHandlers()
{
#ifdef Q_OS_UNIX
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) {
        struct sigaction sa {};
        sa.sa_handler = onCrash;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESETHAND | SA_NODEFER;
        sigaction(sig, &sa, nullptr);
    }
#endif
}
