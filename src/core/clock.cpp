#include "core/clock.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>

qint64 Clock::nowUs() const
{
    if (_virtual)
        return _virtualUs;
    using namespace std::chrono;
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count();
}

qint64 Clock::nowMs() const
{
    const qint64 us = nowUs();
    return us >= 0 ? us / 1000 : -((-us + 999) / 1000);
}

Clock::TimerId Clock::schedule(qint64 delayMs, QObject *ctx, std::function<void()> fn)
{
    // Ids are unique across clocks: cancelling a timer on a clock that does
    // not hold it (a test's services came in between) cancels nothing else.
    static TimerId next = 1;
    const TimerId id = next++;
    _entries.insert(id, Entry{id, ctx, ctx != nullptr, std::move(fn)});
    delayMs = std::max<qint64>(0, delayMs);
    if (_virtual) {
        _queue.emplace(nowMs() + delayMs, id);
    } else {
        // The clock may go before the timer (a test's services): then nothing fires.
        QTimer::singleShot(std::chrono::milliseconds(delayMs), Qt::PreciseTimer, ctx ? ctx : this,
                           [clock = QPointer<Clock>(this), id] {
                               if (clock)
                                   clock->fire(id);
                           });
    }
    return id;
}

void Clock::cancel(TimerId id)
{
    if (_entries.remove(id) && _virtual) {
        for (auto it = _queue.begin(); it != _queue.end(); ++it) {
            if (it->second == id) {
                _queue.erase(it);
                break;
            }
        }
    }
}

void Clock::fire(TimerId id)
{
    auto it = _entries.find(id);
    if (it == _entries.end())
        return;
    Entry e = std::move(*it);
    _entries.erase(it);
    if (e.hasCtx && !e.ctx)
        return;
    e.fn();
}

void Clock::setVirtual(qint64 startMs)
{
    _virtual = true;
    _virtualUs = startMs * 1000;
    _queue.clear();
    _entries.clear();
}

void Clock::setReal()
{
    _virtual = false;
    _queue.clear();
    _entries.clear();
}

void Clock::advance(qint64 ms)
{
    if (!_virtual)
        return;
    const qint64 end = nowMs() + ms;
    while (!_queue.empty() && _queue.begin()->first <= end) {
        auto first = _queue.begin();
        _virtualUs = std::max(_virtualUs, first->first * 1000);
        const TimerId id = first->second;
        _queue.erase(first);
        fire(id);
        // Let queued calls and coroutine continuations of the fired timer run
        // before the next one, as they would between real timer events.
        QCoreApplication::sendPostedEvents();
    }
    _virtualUs = end * 1000;
}

void QzTimer::start()
{
    stop();
    _id = Clock::get().schedule(_interval, this, [this] {
        _id = 0;
        if (!_singleShot)
            start();
        emit timeout();
    });
}

void QzTimer::stop()
{
    if (_id) {
        Clock::get().cancel(_id);
        _id = 0;
    }
}
