#pragma once

#include <QEventLoop>
#include <QTest>

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace qztest {

// Runs the event loop until `ready` holds or `ms` (real time) passed; true
// when it holds. Tests wait on the app's own state this way (or with the
// QTRY_ macros), never on a fixed time or on a peer's request log.
inline bool waitFor(const std::function<bool()> &ready, int ms = 10000)
{
    return QTest::qWaitFor(ready, ms);
}

// The value of a task or Job, running the event loop until it ends; its
// exception is thrown here (QCoro::waitFor never returns when the task throws).
template<typename A>
auto run(A &&awaitable)
{
    using T = QCoro::detail::awaitable_return_type_t<std::remove_cvref_t<A>>;
    using Slot = std::conditional_t<std::is_void_v<T>, bool, T>;
    QEventLoop loop;
    std::optional<Slot> value;
    std::exception_ptr error;
    bool done = false;
    auto runner = [&](std::remove_cvref_t<A> a) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(a);
                value.emplace(true);
            } else {
                value.emplace(co_await std::move(a));
            }
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    runner(std::forward<A>(awaitable));
    if (!done)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

} // namespace qztest
