/*
 * Keeps the diagnostic log: add() masks and shortens a line, stamps it with the time and puts it
 * into a buffer in memory, a list of lines awaiting upload and, once a file is open, the file's
 * writer. init() opens that file, reports the start with the latest lines and a summary, and
 * starts the timer whose ticks flush the waiting lines to the upload sink. The work with files,
 * network and host is done by the hooks and sinks, so they have to be set before init(). All state
 * sits in the one object from get().
 */
#include "core/diag.h"

#include "core/clock.h"
#include "core/config.h"
#include "core/masking.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include <algorithm>
#include <cmath>
#include <limits>
#include <exception>

#ifdef Q_OS_WIN
#include <windows.h>
#include <psapi.h>
#endif

namespace {

constexpr qint64 fileReadCap = 4 << 20;   // the tail of a larger file is read

// Lines come in bursts: the text of a second is made once.
QString localTime(qint64 epochMs)
{
    // The lowest possible value matches no real second, so the first call always makes the text.
    static qint64 second = std::numeric_limits<qint64>::min();
    static QString text;
    // Rounds down before 1970 too: -1 ms gives -1, where plain division would give 0.
    const qint64 s = epochMs >= 0 ? epochMs / 1000 : -((-epochMs + 999) / 1000);
    if (s != second) {
        second = s;
        text = QDateTime::fromMSecsSinceEpoch(s * 1000).toLocalTime().toString(QStringLiteral("HH:mm:ss"));
    }
    return text;
}

QString deviceModel()
{
#ifdef Q_OS_WIN
    return QStringLiteral("Windows ") + QSysInfo::kernelVersion();
#else
    return QSysInfo::prettyProductName();
#endif
}

} // namespace

// Made on first use and not destroyed at exit, so the exit handlers set up by setSinks() can still
// reach the writer.
Diag &Diag::get()
{
    static Diag *d = new Diag;
    return *d;
}

// ---------------------------------------------------------------- lines

QString Diag::mask(const QString &text)
{
    return qz::maskSecrets(text, Config::get().logKey);
}

void Diag::add(const QString &text)
{
    // Masking comes before shortening; otherwise a secret cut at the limit might no longer be
    // recognised.
    QString t = mask(text);
    if (t.size() > maxLineChars) {
        t.truncate(maxLineChars);
        t += QStringLiteral("…");
    }
    // One line of the log is one line of the file.
    t.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    // Both line ends become spaces, so a CR LF pair leaves two. The limit above covers neither the
    // ellipsis nor the time in front.
    Diag &d = get();
    const QString line = localTime(Clock::get().nowMs()) + QLatin1Char(' ') + t;
    d.append(line);
    // Counts lines without a file too, so the first rewrite after opening one can come before 100
    // lines are written to it.
    ++d._count;
    if (!d._writer)
        return;
    // Every 100th line the file is written anew from the buffer, which keeps
    // it as short as the buffer.
    if (d._count % rewriteEvery == 0)
        d._writer->rewrite(d._buffer);
    else
        d._writer->append(line);
}

void Diag::append(const QString &line)
{
    _buffer.append(line);
    if (_buffer.size() > bufferMax)
        _buffer.remove(0, _buffer.size() - bufferKeep);
    _pending.append(line);
    if (_pending.size() > pendingMax)
        _pending.remove(0, _pending.size() - pendingKeep);
}

QStringList Diag::tail(int n)
{
    const QStringList &b = get()._buffer;
    if (n <= 0)
        return {};
    // The last n lines: of 10 lines, n = 3 starts at index 7; a larger n gives them all.
    return n >= b.size() ? b : b.mid(b.size() - n);
}

QString Diag::stamp(qint64 epochUs)
{
    // Rounds down so that micro stays within 0 to 999: -1 µs gives ms = -1 and micro = 999. For
    // 1,234,567 µs the fraction reads .234567; whole milliseconds keep three digits.
    const qint64 ms = epochUs >= 0 ? epochUs / 1000 : -((-epochUs + 999) / 1000);
    const int micro = int(epochUs - ms * 1000);
    QString s = QDateTime::fromMSecsSinceEpoch(ms).toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    if (micro != 0)
        s += QStringLiteral("%1").arg(micro, 3, 10, QLatin1Char('0'));
    return s;
}

// ---------------------------------------------------------------- file

void Diag::openFile(const QString &dir)
{
    // Takes over the end of an existing log file and starts this run's part. _file is set only
    // once all checks have passed, so a later init can try again after a failure.
    const QString path = dir + QLatin1Char('/') + fileName;
    if (path == _file)
        return; // opened by an earlier init of this process
    QFile f(path);
    QStringList old;
    if (f.exists()) {
        if (!f.open(QIODevice::ReadOnly))
            return; // no file for this run, no start line
        if (f.size() > fileReadCap)
            f.seek(f.size() - fileReadCap);
        old = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
        if (f.error() != QFileDevice::NoError)
            return;
        // A file that ends in a newline yields an empty last part, which is not a line.
        if (!old.isEmpty() && old.last().isEmpty())
            old.removeLast();
        if (f.size() > fileReadCap && !old.isEmpty())
            old.removeFirst(); // cut in the middle
    } else if (!QFileInfo(dir).isDir()) {
        // The folder is not created here: without it this run has no file.
        return;
    }
    if (!_sinks.file)
        return;
    if (old.size() > startLines)
        old = old.mid(old.size() - startLines);
    for (QString &l : old) {
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        l = mask(l); // written by another version, perhaps
    }
    // Goes past append(), so the old lines are neither counted nor queued for upload; they reach
    // the collector only through the tail sent at the start.
    _buffer += old;
    _file = path;
    // Set before add(), so that the start line reaches the file as well.
    _writer = _sinks.file(path);
    add(QStringLiteral("--- старт ") + stamp(Clock::get().nowUs()));
}

// ---------------------------------------------------------------- start

void Diag::setHostHooks(HostHooks hooks)
{
    get()._hooks = std::move(hooks);
}

// Can be called again to replace the sinks; the static makes sure the exit handlers are registered
// once. Both may run, which is harmless since sync() only asks the writer to finish.
void Diag::setSinks(Sinks sinks)
{
    static bool once = [] {
        // Whatever is queued for the file is written before the process
        // ends: with the application object, or at exit() without one.
        qAddPostRoutine(&Diag::sync);
        std::atexit(&Diag::sync);
        return true;
    }();
    Q_UNUSED(once);
    get()._sinks = std::move(sinks);
}

void Diag::sync()
{
    if (get()._writer)
        get()._writer->sync();
}

QVariant Diag::hostChannel(const QString &method)
{
    // Without a hook the answer is an invalid QVariant, which callers test with isValid().
    const HostHooks &h = get()._hooks;
    return h.channel ? h.channel(method) : QVariant();
}

QCoro::Task<> Diag::init()
{
    Diag &d = get();
    // No file when the host names no folder: the lines stay in memory.
    const QVariant dir = hostChannel(QStringLiteral("logDir"));
    if (dir.isValid() && !dir.toString().isEmpty())
        d.openFile(dir.toString());
    // Read before the first upload, because body() puts it into every report.
    if (d._sinks.deviceId)
        d._device = d._sinks.deviceId();
    // The start summary names the decoder, so the migration comes first.
    if (d._sinks.migrate) {
        // A failed migration must not keep the start from being reported.
        try {
            co_await d._sinks.migrate();
        } catch (const std::exception &) {
        }
    }
    // What came before reaches the collector only as part of the start lines.
    d._pending.clear();
    d.upload(QStringLiteral("start"), tail(startLines), info());
    if (d._timer)
        d._timer->stop();
    else {
        d._timer = new QzTimer(&d);
        connect(d._timer, &QzTimer::timeout, &d, [] { flush(QStringLiteral("run")); });
    }
    // Starts a full interval from here, also on a repeated init, which reuses the timer.
    d._timer->start(uploadEveryMs);
}

// Returns to the state before init() but keeps hooks, sinks and the timer object. Clearing _file
// matters: openFile() would otherwise skip the same path.
void Diag::reset()
{
    Diag &d = get();
    d._writer.reset(); // writes what is queued first
    d._buffer.clear();
    d._pending.clear();
    d._count = 0;
    d._file.clear();
    d._device.clear();
    if (d._timer)
        d._timer->stop();
}

// ---------------------------------------------------------------- summary, memory

QString Diag::versionName()
{
    // "0.9.31+79" gives 0.9.31 here and 79 in buildNumber(), which answers 0 without a numeric
    // part after the plus.
    return Config::get().version.section(QLatin1Char('+'), 0, 0);
}

int Diag::buildNumber()
{
    const QStringList parts = Config::get().version.split(QLatin1Char('+'));
    return parts.size() >= 2 ? parts.at(1).toInt() : 0;
}

QString Diag::model()
{
    return deviceModel();
}

QString Diag::versionLine()
{
    return QStringLiteral("DI Rozuzu %1 (%2) – %3").arg(versionName()).arg(buildNumber()).arg(model());
}

// The version line comes first; the others appear only when their sink or hook supplies them.
QStringList Diag::info()
{
    QStringList out{versionLine()};
    if (get()._sinks.decoder)
        out << QStringLiteral("decoder: ") + get()._sinks.decoder();
    const QVariant memInfo = hostChannel(QStringLiteral("memInfo"));
    if (memInfo.isValid())
        out << memInfo.toString();
    const QVariant exits = hostChannel(QStringLiteral("exitInfo"));
    if (exits.isValid()) {
        for (const QString &e : exits.toStringList())
            out << QStringLiteral("exit: ") + e;
    }
    if (get()._hooks.screens)
        out << get()._hooks.screens();
    return out;
}

qint64 Diag::residentBytes()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS pmc{};
    if (GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc)))
        return qint64(pmc.WorkingSetSize);
    return 0;
#else
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) {
            // The value is in kB: "VmRSS:   5120 kB" splits into three parts, and 5120 * 1024
            // gives 5,242,880 bytes.
            const QList<QByteArray> parts = line.simplified().split(' ');
            return parts.size() >= 2 ? parts.at(1).toLongLong() * 1024 : 0;
        }
    }
    return 0;
#endif
}

QCoro::Task<> Diag::mem(const QString &label)
{
    const QVariant answer = hostChannel(QStringLiteral("memInfo"));
    QString host = answer.isValid() ? answer.toString() : QString();
    const qsizetype cut = host.indexOf(QStringLiteral(", Android"));
    if (cut >= 0)
        host.truncate(cut);
    // Rounds to the nearest MiB: 157,810,688 bytes are 150.5 and show as 151. An unknown size
    // shows as 0.
    const qint64 mib = std::llround(double(residentBytes()) / 1048576.0);
    add(label + QStringLiteral(" | ") + host + QStringLiteral(" | proc ") + QString::number(mib) + QStringLiteral("MB"));
    co_return;
}

// ---------------------------------------------------------------- upload

void Diag::flush(const QString &kind)
{
    Diag &d = get();
    if (d._pending.isEmpty())
        return;
    // Empties the list before the upload, so lines added meanwhile wait for the next batch. A
    // failed upload does not put them back.
    const QStringList lines = std::exchange(d._pending, {});
    d.upload(kind, lines, {});
}

QByteArray Diag::body(const QString &kind, const QStringList &lines, const QStringList &info)
{
    QJsonObject o;
    o.insert(QStringLiteral("device"), get()._device);
    o.insert(QStringLiteral("app"), versionName());
    o.insert(QStringLiteral("model"), model());
    o.insert(QStringLiteral("kind"), kind);
    o.insert(QStringLiteral("info"), QJsonArray::fromStringList(info));
    o.insert(QStringLiteral("lines"), QJsonArray::fromStringList(lines));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void Diag::upload(const QString &kind, const QStringList &lines, const QStringList &info)
{
    emit uploadStarted(kind, lines);
    send(kind, body(kind, lines, info)); // not awaited: the caller never waits
}

// Takes its arguments by value because upload() returns while this still waits. Exceptions end
// here, so _underWay goes down again and uploadFinished follows with ok false; without an upload
// sink that happens at once.
QCoro::Task<> Diag::send(QString kind, QByteArray data)
{
    bool ok = false;
    ++_underWay;
    if (_sinks.upload) {
        try {
            ok = co_await _sinks.upload(std::move(data));
        } catch (const std::exception &) {
        }
    }
    --_underWay;
    emit uploadFinished(kind, ok);
}
