/*
 * Times the gaps between timer ticks on one thread. start() takes the baselines, tick() closes one
 * slice and opens the next, and stop() closes the last.
 */
#include "uigap.h"

#include <QByteArray>

#ifdef Q_OS_LINUX
#include <fcntl.h>
#include <unistd.h>
#endif

// The path is resolved for the calling thread when it is opened, so build the meter on the thread
// it is to watch.
UiGapMeter::UiGapMeter(QObject *parent) : QObject(parent)
{
    _timer.setTimerType(Qt::PreciseTimer);
    _timer.setInterval(1);
    connect(&_timer, &QTimer::timeout, this, &UiGapMeter::tick);
#ifdef Q_OS_LINUX
    // "<ns on a CPU> <ns waiting for one> <slices>" of this very thread.
    _fd = ::open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
#endif
}

UiGapMeter::~UiGapMeter()
{
#ifdef Q_OS_LINUX
    if (_fd >= 0)
        ::close(_fd);
#endif
}

qint64 UiGapMeter::runQueueWaitNs() const
{
#ifdef Q_OS_LINUX
    if (_fd < 0)
        return 0;
    char buf[96];
    // Reading at offset 0 gets fresh figures from the same descriptor each time.
    const ssize_t n = ::pread(_fd, buf, sizeof buf - 1, 0);
    if (n <= 0)
        return 0;
    const QList<QByteArray> parts = QByteArray(buf, int(n)).trimmed().split(' ');
    return parts.size() >= 2 ? parts.at(1).toLongLong() : 0;
#else
    return 0;
#endif
}

void UiGapMeter::start()
{
    _wallMax = _ownMax = 0;
    _clock.start();
    _lastWallNs = 0;
    _lastWaitNs = runQueueWaitNs();
    _timer.start();
}

void UiGapMeter::stop()
{
    tick(); // the slice that ends now counts too
    _timer.stop();
}

void UiGapMeter::tick()
{
    const qint64 wall = _clock.nsecsElapsed();
    const qint64 wait = runQueueWaitNs();
    const qint64 slice = wall - _lastWallNs;
    // A 50 ms slice with 30 ms of waiting gives 20 ms of its own; without wait figures, both
    // maxima agree.
    const qint64 own = slice - (wait - _lastWaitNs);
    _wallMax = std::max(_wallMax, slice / 1000);
    _ownMax = std::max(_ownMax, own / 1000);
    _lastWallNs = wall;
    _lastWaitNs = wait;
}
