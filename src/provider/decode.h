#pragma once

#include "core/memory.h"
#include "core/tasks.h"
#include "provider/values.h"
#include "provider/xtream_error.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <optional>
#include <stop_token>
#include <type_traits>

namespace xt {

// Answers at least this large are decoded and read on a worker thread, so
// that a list of 200 000 channels never holds up the user interface; the
// records come back to the awaiting (user-interface) thread.
inline constexpr qsizetype workerBytes = 256 * 1024;

QThreadPool *decodePool();

template<typename T>
struct Decoded {
    std::optional<T> value;
    QString why;
    bool stopped = false; // the owner went away: nothing was kept
};

// Decodes an answer (strict UTF-8 JSON, bounded) and reads it with reader.
// Gives no value when the bytes are no JSON, and none when stop is requested
// before the reading is over (the readers of long lists stop part-way).
template<typename T>
Decoded<T> decodeNow(QByteArray body, const std::function<T(const Json &)> &reader, std::stop_token stop = {})
{
    Decoded<T> d;
    if (!stop.stop_requested()) {
        const StopScope scope(stop);
        auto json = Json::parse(std::move(body), &d.why);
        if (json && !stop.stop_requested())
            d.value = reader(*json);
    } // the parser's memory goes here, on this thread
    if (stop.stop_requested()) {
        d.value.reset();
        d.stopped = true;
        countStoppedDecode();
    }
    if (!d.value)
        qz::trimFreedMemory(); // what a failed or stopped decode built is given back
    return d;
}

// The records of a list answer, read piece by piece (forEachElement): one
// record per object element of a top-level array, in order; other elements
// are skipped, and a document that is no array gives an empty list. No value
// when the bytes are no JSON or the decode is stopped.
template<typename T, typename ReadOne>
Decoded<QList<T>> decodeListNow(QByteArray body, ReadOne readOne, std::stop_token stop = {})
{
    Decoded<QList<T>> d;
    if (!stop.stop_requested()) {
        const StopScope scope(stop);
        // Room for as many records as the answer can hold (elements of list
        // answers are far longer than this): one block that is never moved,
        // filled with huge pages; what stays unused costs no memory.
        QList<T> out;
        out.reserve(body.size() / 128 + 16);
        qz::preferHugePages(out.constData(), size_t(out.capacity()) * sizeof(T));
        const bool ok = forEachElement(
            std::move(body),
            [&out, &readOne](Element e) {
                if (e.is_object())
                    out.append(readOne(e));
            },
            &d.why);
        if (ok && !stop.stop_requested())
            d.value = std::move(out);
    } // whatever was built goes here, on this thread
    if (stop.stop_requested()) {
        d.value.reset();
        d.stopped = true;
        countStoppedDecode();
    }
    if (!d.value)
        qz::trimFreedMemory();
    return d;
}

// Runs work (a decode) on a worker thread when onWorker, here otherwise, and
// gives its value; ends with qz::Cancelled when it was stopped and fails with
// "format" when the bytes were no JSON.
template<typename R, typename Work>
QCoro::Task<R> runDecode(bool onWorker, Work work)
{
    Decoded<R> d;
    if (onWorker) {
        // The result comes back through a slot of its own rather than as the
        // future's result: a future keeps a copy of its result for as long as
        // any copy of the future lives, and the last of them may go on this
        // thread, with the whole list. The future is a named local: a lambda
        // temporary inside the awaited expression is destroyed twice by g++ 12.
        auto slot = std::make_shared<Decoded<R>>();
        QFuture<void> future = QtConcurrent::run(decodePool(), [work = std::move(work), slot]() mutable { *slot = work(); });
        co_await future;
        d = std::move(*slot);
    } else {
        d = work();
    }
    if (d.stopped)
        throw qz::Cancelled{};
    if (!d.value)
        throw XtreamError::format(d.why);
    co_return std::move(*d.value);
}

// The owner's token (UI thread only) as one that a worker thread can poll:
// it stops with the owner for as long as this lives.
class WorkerStop
{
public:
    explicit WorkerStop(const qz::StopToken &owner)
        : _link(owner.onStop([src = _source]() mutable { src.request_stop(); }))
    {
    }
    std::stop_token token() const { return _source.get_token(); }

private:
    std::stop_source _source;
    qz::StopCallback _link;
};

// decodeNow, off the user-interface thread when the answer is big. When stop
// stops (its owner went), the decode ends where it is with qz::Cancelled.
template<typename Reader, typename T = std::invoke_result_t<Reader, const Json &>>
QCoro::Task<T> decode(QByteArray body, Reader reader, qz::StopToken stop = {})
{
    const bool big = body.size() >= workerBytes;
    const WorkerStop workerStop(stop);
    std::function<T(const Json &)> fn(std::move(reader));
    QCoro::Task<T> task = runDecode<T>(big, [body = std::move(body), fn = std::move(fn), s = workerStop.token()]() mutable {
        return decodeNow<T>(std::move(body), fn, s);
    });
    co_return co_await task;
}

// decodeListNow, off the user-interface thread when the answer is big; stops
// as decode does.
template<typename T, typename ReadOne>
QCoro::Task<QList<T>> decodeList(QByteArray body, ReadOne readOne, qz::StopToken stop = {})
{
    const bool big = body.size() >= workerBytes;
    const WorkerStop workerStop(stop);
    QCoro::Task<QList<T>> task = runDecode<QList<T>>(
        big, [body = std::move(body), readOne = std::move(readOne), s = workerStop.token()]() mutable {
            return decodeListNow<T>(std::move(body), std::move(readOne), s);
        });
    co_return co_await task;
}

} // namespace xt
