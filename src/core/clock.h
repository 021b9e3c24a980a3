#pragma once

#include "core/tasks.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <QCoroTask>

#include <coroutine>
#include <functional>
#include <map>
#include <memory>
#include <optional>

// The one source of "now" and of timers. In normal runs it follows the system
// clock and Qt's timers; tests switch it to virtual time and advance it, so a
// 15-minute countdown is tested in microseconds.
class Clock : public QObject
{
    Q_OBJECT
public:
    using TimerId = quint64;

    // Services make theirs; get() is that of the current services.
    Clock() = default;
    static Clock &get();

    qint64 nowMs() const;              // milliseconds since 1970 (UTC)
    qint64 nowUs() const;              // microseconds since 1970 (UTC)
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMs()); }

    // Runs fn once after delayMs on the UI thread, unless cancelled or ctx
    // (when given) is gone by then.
    TimerId schedule(qint64 delayMs, QObject *ctx, std::function<void()> fn);
    void cancel(TimerId id);

    // A pause that ends early with qz::Cancelled when the token stops (the
    // timer goes with it).
    struct SleepUntil {
        Clock *clock;
        qint64 ms;
        qz::StopToken stop;
        struct State {
            std::coroutine_handle<> waiter;
            TimerId timer = 0;
        };
        std::shared_ptr<State> st = std::make_shared<State>();
        qz::StopCallback onStop;

        bool await_ready() const noexcept { return stop.stopped(); }
        void await_suspend(std::coroutine_handle<> h)
        {
            st->waiter = h;
            st->timer = clock->schedule(ms, nullptr, [st = st] {
                if (auto w = std::exchange(st->waiter, {}))
                    w.resume();
            });
            onStop = stop.onStop([st = st, clock = QPointer<Clock>(clock)] {
                if (clock)
                    clock->cancel(st->timer);
                if (auto w = std::exchange(st->waiter, {}))
                    w.resume();
            });
        }
        void await_resume()
        {
            onStop.reset();
            stop.throwIfStopped();
        }
    };

    // An awaitable pause: co_await Clock::get().sleep(1500); in a qz::Job it
    // ends with the Job's owner.
    auto sleep(qint64 ms)
    {
        struct Awaiter {
            Clock *clock;
            qint64 ms;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<> h)
            {
                clock->schedule(ms, nullptr, [h] { h.resume(); });
            }
            void await_resume() const noexcept {}
            SleepUntil until(const qz::StopToken &stop) const { return SleepUntil{clock, ms, stop}; }
        };
        return Awaiter{this, ms};
    }

    // Virtual time, for tests.
    bool isVirtual() const { return _virtual; }
    void setVirtual(qint64 startMs);
    // Sets virtual time to the microsecond (keeps pending timers).
    void setVirtualUs(qint64 us) { _virtual = true; _virtualUs = us; }
    void setReal();
    // Moves virtual time forward, firing every due timer in order (timers that
    // due timers schedule within the window fire too).
    void advance(qint64 ms);
    int pendingTimers() const { return int(_queue.size()); }

private:
    struct Entry {
        TimerId id;
        QPointer<QObject> ctx;
        bool hasCtx;
        std::function<void()> fn;
    };
    void fire(TimerId id);

    bool _virtual = false;
    qint64 _virtualUs = 0;
    std::multimap<qint64, TimerId> _queue;   // due time (virtual ms) -> id
    QHash<TimerId, Entry> _entries;
};

// A restartable timer on the Clock, the replacement of QTimer in the app core.
class QzTimer : public QObject
{
    Q_OBJECT
public:
    explicit QzTimer(QObject *parent = nullptr) : QObject(parent) {}
    ~QzTimer() override { stop(); }

    void setInterval(qint64 ms) { _interval = ms; }
    qint64 interval() const { return _interval; }
    void setSingleShot(bool s) { _singleShot = s; }
    bool isSingleShot() const { return _singleShot; }
    bool isActive() const { return _id != 0; }

    void start(qint64 ms) { _interval = ms; start(); }
    void start();
    void stop();

signals:
    void timeout();

private:
    qint64 _interval = 0;
    bool _singleShot = false;
    Clock::TimerId _id = 0;
};

namespace qz {

// Runs task to its end on its own (the task is owned here, so the caller may
// go away) and hands the value to done, or calls failed on an exception.
template<typename T, typename Done, typename Failed>
QCoro::Task<> whenDone(QCoro::Task<T> task, Done done, Failed failed)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
            done();
        } else {
            done(co_await task);
        }
    } catch (const std::exception &e) {
        failed(e);
    }
}

template<typename T, typename Done>
QCoro::Task<> whenDone(QCoro::Task<T> task, Done done)
{
    return whenDone(std::move(task), std::move(done), [](const std::exception &) {});
}

// A value that arrives once through a callback, awaited by one coroutine:
//   qz::Once<int> once; startSomething(once.sink()); int v = co_await once;
// The first delivery wins; later ones are dropped. Await it as a named
// object, never as a temporary.
template<typename T>
class Once
{
    struct State {
        std::optional<T> value;
        std::coroutine_handle<> waiter;
    };
    std::shared_ptr<State> _st = std::make_shared<State>();

public:
    // The callback that delivers the value; it may outlive the awaiting coroutine.
    std::function<void(T)> sink() const
    {
        return [st = _st](T v) {
            if (st->value)
                return;
            st->value = std::move(v);
            if (auto w = std::exchange(st->waiter, {}))
                w.resume();
        };
    }
    bool await_ready() const noexcept { return _st->value.has_value(); }
    void await_suspend(std::coroutine_handle<> h) { _st->waiter = h; }
    T await_resume() { return std::move(*_st->value); }

    // Awaiting that ends with Cancelled when the token stops first.
    auto until(const StopToken &stop)
    {
        struct Awaiter {
            std::shared_ptr<State> st;
            StopToken stop;
            StopCallback onStop;
            bool await_ready() const noexcept { return stop.stopped() || st->value.has_value(); }
            void await_suspend(std::coroutine_handle<> h)
            {
                st->waiter = h;
                onStop = stop.onStop([st = st] {
                    if (auto w = std::exchange(st->waiter, {}))
                        w.resume();
                });
            }
            T await_resume()
            {
                onStop.reset();
                stop.throwIfStopped();
                return std::move(*st->value);
            }
        };
        return Awaiter{_st, stop, {}};
    }
};

// Runs the work that make(stop) starts for at most ms on the Clock: its value,
// or nothing when the time ran out first or the work failed. When the time
// runs out, `stop` stops, so the work ends too (a request handed the token is
// aborted). When `owner` stops first, the wait ends with Cancelled.
//   co_await qz::withTimeout(8000, [&](qz::StopToken stop) { return resolve(code, stop); });
template<typename Make, typename Work = std::invoke_result_t<Make, StopToken>,
         typename T = detail::AwaitResult<Work>>
QCoro::Task<std::optional<T>> withTimeout(qint64 ms, Make make, StopToken owner = {})
{
    StopSource timeUp;
    const StopCallback link = owner.onStop([timeUp]() mutable { timeUp.stop(); });
    Clock &clock = Clock::get();
    struct Timer {
        Clock &clock;
        Clock::TimerId id;
        ~Timer() { clock.cancel(id); }
    } const timer{clock, clock.schedule(ms, nullptr, [timeUp]() mutable { timeUp.stop(); })};
    try {
        co_return co_await until(timeUp.token(), make(timeUp.token()));
    } catch (const Cancelled &) {
        if (owner.stopped())
            throw;
    } catch (const std::exception &) {
    }
    co_return std::nullopt;
}

} // namespace qz
