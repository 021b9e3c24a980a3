#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Watches the thread it lives on (the UI thread) with a 1 ms ticker and keeps
// the longest slice between two ticks, that is the longest time the event
// loop could not run. Two figures: by the wall clock, and without the time
// the thread sat ready but waiting for a CPU (the kernel's run-queue wait),
// which is the machine's load rather than the thread's own work or blocking.
class UiGapMeter : public QObject
{
    Q_OBJECT
public:
    explicit UiGapMeter(QObject *parent = nullptr);
    ~UiGapMeter() override;

    void start();
    void stop();
    // Longest slice so far, in microseconds.
    qint64 longestWallUs() const { return _wallMax; }
    qint64 longestOwnUs() const { return _ownMax; }
    // Whether the run-queue wait can be read here (Linux schedstat).
    bool hasRunQueueWait() const { return _fd >= 0; }

private:
    void tick();
    qint64 runQueueWaitNs() const;

    QTimer _timer;
    QElapsedTimer _clock;
    qint64 _lastWallNs = 0;
    qint64 _lastWaitNs = 0;
    qint64 _wallMax = 0;
    qint64 _ownMax = 0;
    int _fd = -1;
};
