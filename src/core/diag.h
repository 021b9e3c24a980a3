#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <QCoroTask>

#include <functional>
#include <memory>

class QzTimer;

// Where the log file's lines go; the file writer (diag_writer.h) is the one
// start-up hands the log.
class DiagLineSink
{
public:
    virtual ~DiagLineSink() = default;
    // One line, after the ones given before.
    virtual void append(const QString &line) = 0;
    // The whole file anew: these lines.
    virtual void rewrite(const QStringList &lines) = 0;
    // Returns once everything given so far is in the file.
    virtual void sync() = 0;
};

// The one log of the system. Every line goes through add(), which masks
// account passwords and other secrets before the line is kept. The log holds
// the recent lines in memory, mirrors them into "qz-diag.log" in the folder
// the host names, and sends them to the log collector: the recent lines and a
// device summary at start, then every 20 s what was logged since, and at once
// on request. Nothing here ever fails towards the caller, waits on the
// network or touches a file while a line is added (the file writer does that
// on its own thread).
//
// The log depends on nothing but the clock and the configuration: the file
// writer, the uploader and what it needs of the settings store are handed
// to it at start-up (setSinks), the host's facts through setHostHooks.
class Diag : public QObject
{
    Q_OBJECT
public:
    static constexpr int bufferMax = 400;      // more lines than this ...
    static constexpr int bufferKeep = 300;     // ... keep the newest this many
    static constexpr int pendingMax = 1500;
    static constexpr int pendingKeep = 1000;
    static constexpr int rewriteEvery = 100;   // lines between full rewrites of the file
    static constexpr int startLines = 300;     // lines of the file kept at start, and sent at start
    static constexpr qint64 uploadEveryMs = 20000;
    static constexpr qint64 uploadTimeoutMs = 10000;
    static constexpr int maxLineChars = 4000;  // longer texts are cut (after masking)
    static inline const QString fileName = QStringLiteral("qz-diag.log");

    static Diag &get();

    // What the log asks of the host program: its app channel ("logDir",
    // "memInfo", "exitInfo"; an invalid answer when not answered) and one
    // summary line per display. Start-up installs them; without them the log
    // keeps no file and sends no host details.
    struct HostHooks {
        std::function<QVariant(const QString &method)> channel;
        std::function<QStringList()> screens;
    };
    static void setHostHooks(HostHooks hooks);

    // What start-up wires in. Without a file writer the log keeps no file;
    // without an uploader nothing is sent (uploadStarted is still emitted).
    struct Sinks {
        // The writer of the log file at this path.
        std::function<std::unique_ptr<DiagLineSink>(const QString &path)> file;
        // Sends one upload body; true when the collector answered 2xx.
        std::function<QCoro::Task<bool>(QByteArray body)> upload;
        // The device identifier (made when there is none) and the stored
        // player engine, from the settings store.
        std::function<QString()> deviceId;
        std::function<QString()> decoder;
        // The settings store's one-time decoder migration.
        std::function<QCoro::Task<>()> migrate;
    };
    static void setSinks(Sinks sinks);
    // Returns once the log file holds every line added so far.
    static void sync();

    // Adds one line: local HH:MM:SS, a space, the masked text.
    static void add(const QString &text);
    // Opens the log: file and start line, device id, decoder migration,
    // the "start" upload and the 20-second upload timer. Called once at start.
    static QCoro::Task<> init();
    // Uploads the pending lines at once ("start", "run", "upd"); never waits.
    static void flush(const QString &kind = QStringLiteral("run"));
    // Logs "<label> | <host memory summary> | proc <resident MiB>MB".
    static QCoro::Task<> mem(const QString &label);
    // The newest n lines of the buffer, oldest first.
    static QStringList tail(int n);
    // The device summary sent with the "start" upload.
    static QStringList info();

    // The text with every secret replaced by "***": the password segment of
    // stream addresses, password/secret/PIN/token query values and JSON
    // members, the password of an address's user part, the upload key.
    static QString mask(const QString &text);
    // "YYYY-MM-DD HH:MM:SS.mmm" in local time, with three more digits of
    // microseconds when they are not zero.
    static QString stamp(qint64 epochUs);
    // "DI Rozuzu 0.9.31 (79) – <model>".
    static QString versionLine();
    static QString versionName();   // "0.9.31"
    static int buildNumber();       // 79
    static QString model();         // the device model sent with uploads
    // The resident memory of this process in bytes (0 when unknown).
    static qint64 residentBytes();

    // State, for the diagnostics screen and tests.
    static QStringList lines() { return get()._buffer; }
    static QStringList pending() { return get()._pending; }
    static qint64 lineCount() { return get()._count; }
    static QString logFile() { return get()._file; }
    static QString deviceId() { return get()._device; }
    static int uploadsUnderWay() { return get()._underWay; }
    // The JSON body of an upload.
    static QByteArray body(const QString &kind, const QStringList &lines, const QStringList &info);

    // Forgets every line, the file, the device id and the timer (tests); the
    // file is complete first.
    static void reset();

signals:
    // An upload was handed to the network / has ended (ok: a 2xx answer).
    void uploadStarted(const QString &kind, const QStringList &lines);
    void uploadFinished(const QString &kind, bool ok);

private:
    Diag() = default;
    void append(const QString &line);
    void openFile(const QString &dir);
    void upload(const QString &kind, const QStringList &lines, const QStringList &info);
    QCoro::Task<> send(QString kind, QByteArray body);
    static QVariant hostChannel(const QString &method);

    QStringList _buffer;
    QStringList _pending;
    qint64 _count = 0;
    QString _file;
    std::unique_ptr<DiagLineSink> _writer;
    QString _device;
    QzTimer *_timer = nullptr;
    HostHooks _hooks;
    Sinks _sinks;
    int _underWay = 0;
};
