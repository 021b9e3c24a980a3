#pragma once

#include "core/diag.h"

#include <QByteArray>
#include <QString>

#include <memory>

// The log file, written on a thread of its own so that adding a line costs
// the caller no file access. Lines reach the file in the order they were
// given; a rewrite replaces the whole file at its place in that order. The
// file is opened, appended to and closed for each batch of lines, so one that
// cannot be written (or was removed meanwhile) is tried afresh with the next.
class DiagFileWriter : public DiagLineSink
{
public:
    explicit DiagFileWriter(const QString &path);
    ~DiagFileWriter() override; // writes what is queued, then ends its thread

    void append(const QString &line) override;
    void rewrite(const QStringList &lines) override;
    void sync() override;

    // Writes what is still queued straight to the file, from a crash signal's
    // handler: no allocation and no waiting, so it gives up when the queue
    // is being changed at that moment.
    static void flushOnCrash();
    // Installs handlers of the crash signals that call flushOnCrash() and then
    // let the signal take its usual course (POSIX only).
    static void installCrashHandlers();

    struct State; // the queue and the thread, shared with the crash handler

private:
    std::shared_ptr<State> _s;
};
