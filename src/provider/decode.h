#pragma once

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
};

// Decodes an answer (strict UTF-8 JSON, bounded) and reads it with reader.
// Fails with kind "format" when the bytes are no JSON.
template<typename T>
Decoded<T> decodeNow(QByteArray body, const std::function<T(const Json &)> &reader)
{
    Decoded<T> d;
    auto json = Json::parse(std::move(body), &d.why);
    if (json)
        d.value = reader(*json);
    return d;
}

template<typename Reader, typename T = std::invoke_result_t<Reader, const Json &>>
QCoro::Task<T> decode(QByteArray body, Reader reader)
{
    std::function<T(const Json &)> fn(std::move(reader));
    Decoded<T> d;
    if (body.size() >= workerBytes) {
        // The future is a named local: a lambda temporary inside the awaited
        // expression is destroyed twice by g++ 12.
        QFuture<Decoded<T>> future = QtConcurrent::run(decodePool(), [bytes = std::move(body), fn]() mutable {
            return decodeNow<T>(std::move(bytes), fn);
        });
        d = co_await future;
    } else {
        d = decodeNow<T>(std::move(body), fn);
    }
    if (!d.value)
        throw XtreamError::format(d.why);
    co_return std::move(*d.value);
}

} // namespace xt
