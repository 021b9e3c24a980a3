#pragma once

#include "core/memory.h"
#include "provider/values.h"
#include "provider/xtream_error.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>
#include <QCoroTask>

#include <optional>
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

// decodeNow off the user-interface thread when the answer is big. Fails with
// kind "format" when the bytes are no JSON, and with "net" "cancelled" when
// stop was requested.
template<typename Reader, typename T = std::invoke_result_t<Reader, const Json &>>
QCoro::Task<T> decode(QByteArray body, Reader reader, std::stop_token stop = {})
{
    std::function<T(const Json &)> fn(std::move(reader));
    Decoded<T> d;
    if (body.size() >= workerBytes) {
        // The result comes back through a slot of its own rather than as the
        // future's result: a future keeps a copy of its result for as long as
        // any copy of the future lives, and the last of them may go on this
        // thread, with the whole list. The future is a named local: a lambda
        // temporary inside the awaited expression is destroyed twice by g++ 12.
        auto slot = std::make_shared<Decoded<T>>();
        QFuture<void> future = QtConcurrent::run(decodePool(), [bytes = std::move(body), fn, stop, slot]() mutable {
            *slot = decodeNow<T>(std::move(bytes), fn, stop);
        });
        co_await future;
        d = std::move(*slot);
    } else {
        d = decodeNow<T>(std::move(body), fn, stop);
    }
    if (d.stopped)
        throw XtreamError::net(QStringLiteral("cancelled"));
    if (!d.value)
        throw XtreamError::format(d.why);
    co_return std::move(*d.value);
}

} // namespace xt
