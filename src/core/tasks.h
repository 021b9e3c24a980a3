#pragma once

#include <QCoroTask>
#include <QtGlobal>

#include <concepts>
#include <coroutine>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

// Work that ends with its owner.
//
// A controller keeps one qz::TaskScope (its last member, so that it goes
// first) and writes its asynchronous work as qz::Job member coroutines. A Job
// belongs to the scope of the object it is a member of: when that object goes,
// every wait of its Jobs ends at once with qz::Cancelled, which unwinds the
// coroutine, so nothing after the wait ever runs on the dead object. HTTP
// requests given the scope's token are aborted too (QzHttp::Request::stop).
//
//   qz::Job<> LoginScreenState::runContinue()
//   {
//       const QString server = co_await XtreamClient::resolveServer(text, tasks().token());
//       setBusy(false);   // only reached while this object lives
//   }
//
// Everything here belongs to the UI thread.
namespace qz {

class TaskScope;

// Thrown into a coroutine whose owner went, or whose request a later one
// overtook. Not a std::exception on purpose: handlers of real failures
// (catch (const std::exception &)) let it pass.
struct Cancelled {};

namespace detail {
struct StopState {
    bool stopped = false;
    quint64 next = 1;
    std::map<quint64, std::function<void()>> callbacks;
    int jobs = 0; // Jobs bound to this state that have not ended
};
} // namespace detail

// Keeps a stop callback registered; unregisters it when it goes.
class StopCallback
{
public:
    StopCallback() = default;
    StopCallback(StopCallback &&o) noexcept : _st(std::move(o._st)), _id(std::exchange(o._id, 0)) {}
    StopCallback &operator=(StopCallback &&o) noexcept
    {
        if (this != &o) {
            reset();
            _st = std::move(o._st);
            _id = std::exchange(o._id, 0);
        }
        return *this;
    }
    StopCallback(const StopCallback &) = delete;
    StopCallback &operator=(const StopCallback &) = delete;
    ~StopCallback() { reset(); }

    void reset()
    {
        if (auto st = _st.lock())
            st->callbacks.erase(_id);
        _st.reset();
        _id = 0;
    }

private:
    friend class StopToken;
    StopCallback(std::weak_ptr<detail::StopState> st, quint64 id) : _st(std::move(st)), _id(id) {}
    std::weak_ptr<detail::StopState> _st;
    quint64 _id = 0;
};

// Tells whether the work it was handed to should stop. A default token never stops.
class StopToken
{
public:
    StopToken() = default;

    bool stopped() const { return _st && _st->stopped; }
    bool canStop() const { return bool(_st); }
    void throwIfStopped() const
    {
        if (stopped())
            throw Cancelled{};
    }
    // fn runs once when the token stops (at once when it has), unless the
    // returned handle went before. Callbacks run in the order they were added.
    [[nodiscard]] StopCallback onStop(std::function<void()> fn) const
    {
        if (!_st)
            return {};
        if (_st->stopped) {
            fn();
            return {};
        }
        const quint64 id = _st->next++;
        _st->callbacks.emplace(id, std::move(fn));
        return StopCallback(_st, id);
    }
    // Jobs bound to this token that have not ended yet.
    int jobs() const { return _st ? _st->jobs : 0; }

private:
    friend class StopSource;
    friend struct JobBinding;
    explicit StopToken(std::shared_ptr<detail::StopState> st) : _st(std::move(st)) {}
    std::shared_ptr<detail::StopState> _st;
};

// The stopping side of a token. Copies share the same state.
class StopSource
{
public:
    StopSource() : _st(std::make_shared<detail::StopState>()) {}

    StopToken token() const { return StopToken(_st); }
    bool stopped() const { return _st->stopped; }
    // Runs every callback once. A callback whose handle goes while others run
    // (its coroutine unwound) is not run.
    void stop()
    {
        if (_st->stopped)
            return;
        _st->stopped = true;
        const auto keep = _st; // a callback may destroy this source's owner
        while (!keep->callbacks.empty()) {
            auto first = keep->callbacks.begin();
            std::function<void()> fn = std::move(first->second);
            keep->callbacks.erase(first);
            fn();
        }
    }

private:
    std::shared_ptr<detail::StopState> _st;
};

namespace detail {

// What awaiting an A gives inside a QCoro task.
template<typename A>
using AwaitResult = typename QCoro::detail::awaitable_return_type<std::remove_cvref_t<
    decltype(std::declval<QCoro::detail::TaskPromiseBase &>().await_transform(std::declval<A>()))>>::type;

template<typename T>
using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

// The outcome of one awaited thing, shared by the coroutine that runs it and
// the one that waits for it.
template<typename T>
struct Slot {
    std::optional<Stored<T>> value;
    std::exception_ptr error;
    bool done = false;
    std::coroutine_handle<> waiter;
};

// Awaits `awaitable` in a frame of its own, so that the waiting coroutine can
// be let go early (cancelled) while the awaited thing still ends on its own.
template<typename A, typename T>
QCoro::Task<> relay(A awaitable, std::shared_ptr<Slot<T>> slot)
{
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(awaitable);
            slot->value.emplace(true);
        } else {
            slot->value.emplace(co_await std::move(awaitable));
        }
    } catch (...) {
        slot->error = std::current_exception();
    }
    slot->done = true;
    if (auto w = std::exchange(slot->waiter, {}))
        w.resume();
}

} // namespace detail

// Awaits A until a token stops: gives A's value, or throws Cancelled once the
// token has stopped (at once, even while A is still busy; A then ends on its
// own and its value is dropped). A stale value never lands.
template<typename A>
class Guarded
{
public:
    using Value = detail::AwaitResult<A>;

    Guarded(StopToken stop, A &&awaitable) : _stop(std::move(stop)), _inner(std::move(awaitable)) {}

    bool await_ready() const noexcept { return _stop.stopped(); }
    bool await_suspend(std::coroutine_handle<> h)
    {
        _slot = std::make_shared<detail::Slot<Value>>();
        detail::relay<A, Value>(std::move(*_inner), _slot);
        if (_slot->done || _stop.stopped())
            return false;
        _slot->waiter = h;
        _onStop = _stop.onStop([slot = _slot] {
            if (auto w = std::exchange(slot->waiter, {}))
                w.resume();
        });
        return true;
    }
    Value await_resume()
    {
        _onStop.reset();
        if (_stop.stopped() || !_slot || !_slot->done)
            throw Cancelled{};
        if (_slot->error)
            std::rethrow_exception(_slot->error);
        if constexpr (!std::is_void_v<Value>)
            return std::move(*_slot->value);
    }

private:
    StopToken _stop;
    std::optional<A> _inner;
    std::shared_ptr<detail::Slot<Value>> _slot;
    StopCallback _onStop;
};

// An awaitable that knows how to end early itself: a.until(token) gives an
// awaiter that throws Cancelled once the token stops (qz::Once, Clock::sleep).
template<typename A>
concept StopAware = requires(A &a, const StopToken &t) { a.until(t); };

// co_await qz::until(token, something): its value, or Cancelled once the token stops.
template<typename A>
auto until(StopToken stop, A &&awaitable)
{
    if constexpr (StopAware<std::remove_reference_t<A>>) {
        return awaitable.until(stop);
    } else {
        static_assert(!std::is_lvalue_reference_v<A>,
                      "await a temporary (std::move a named task) or a stop-aware awaitable");
        return Guarded<std::remove_cvref_t<A>>(std::move(stop), std::move(awaitable));
    }
}

// The scope of an owner's work. Destroying it (with its owner) or cancelAll()
// ends every wait of its Jobs with Cancelled and stops the token handed to
// its requests.
class TaskScope
{
public:
    TaskScope() = default;
    ~TaskScope() { _source.stop(); }
    TaskScope(const TaskScope &) = delete;
    TaskScope &operator=(const TaskScope &) = delete;

    StopToken token() const { return _source.token(); }
    // Ends everything started so far; the scope takes new work afterwards.
    void cancelAll() { std::exchange(_source, StopSource()).stop(); }
    // Jobs of this scope that have not ended (tests).
    int running() const { return _source.token().jobs(); }

private:
    StopSource _source;
};

// An object that owns a task scope: its Job members belong to it.
template<typename T>
concept ScopeOwner = requires(T &o) {
    { o.tasks() } -> std::same_as<TaskScope &>;
};

// "Latest request wins": each next() cancels the request before it, so a
// slow answer to an old search or an old channel never lands.
//   const qz::StopToken stop = _lookups.next(tasks().token());
//   const QString title = co_await qz::until(stop, client.radioTitle(id));
class Latest
{
public:
    Latest() = default;
    ~Latest() { cancel(); }
    Latest(const Latest &) = delete;
    Latest &operator=(const Latest &) = delete;

    // The token of a new request. It stops when a later next() or cancel()
    // comes, or when `owner` stops.
    StopToken next(const StopToken &owner = {})
    {
        cancel();
        _current = StopSource();
        _link = owner.onStop([src = _current]() mutable { src.stop(); });
        return _current.token();
    }
    void cancel()
    {
        _link.reset();
        _current.stop();
    }

private:
    StopSource _current;
    StopCallback _link;
};

template<typename T = void>
class Job;

// Binds a Job to the stop token found among its coroutine's parameters: the
// object of a member coroutine whose class owns a TaskScope (tasks()), or a
// StopToken argument.
struct JobBinding {
    StopToken stop;

    template<typename X>
    bool pick(X &x)
    {
        if constexpr (ScopeOwner<X>) {
            stop = x.tasks().token();
            return true;
        } else if constexpr (std::is_same_v<std::remove_cv_t<X>, StopToken>) {
            stop = x;
            return true;
        } else {
            return false;
        }
    }
    void enter()
    {
        if (stop._st)
            ++stop._st->jobs;
    }
    void leave()
    {
        if (stop._st)
            --stop._st->jobs;
    }
};

namespace detail {

template<typename T>
class JobPromiseBase
{
public:
    template<typename... Args>
    explicit JobPromiseBase(Args &...args)
    {
        (void)(... || _binding.pick(args));
        _binding.enter();
    }
    ~JobPromiseBase() { _binding.leave(); }

    std::suspend_never initial_suspend() const noexcept { return {}; }

    struct Final {
        bool await_ready() const noexcept { return false; }
        template<typename P>
        void await_suspend(std::coroutine_handle<P> h) noexcept
        {
            auto &p = h.promise();
            if (auto c = std::exchange(p._continuation, {}))
                c.resume();
            else if (p._error && p._released)
                p.reportDropped();
            // Whoever comes second, this or the Job object, frees the frame.
            if (std::exchange(p._released, true))
                h.destroy();
        }
        void await_resume() const noexcept {}
    };
    Final final_suspend() const noexcept { return {}; }

    void unhandled_exception() { _error = std::current_exception(); }

    template<typename A>
    auto await_transform(A &&awaitable)
    {
        return qz::until(_binding.stop, std::forward<A>(awaitable));
    }

    const StopToken &stopToken() const { return _binding.stop; }

    std::coroutine_handle<> _continuation;
    std::exception_ptr _error;
    bool _released = false;

private:
    void reportDropped() const
    {
        try {
            std::rethrow_exception(_error);
        } catch (const Cancelled &) {
        } catch (const std::exception &e) {
            qWarning("a task ended with an error nobody waited for: %s", e.what());
        } catch (...) {
            qWarning("a task ended with an error nobody waited for");
        }
    }
    JobBinding _binding;
};

template<typename T>
class JobPromise final : public JobPromiseBase<T>
{
public:
    using JobPromiseBase<T>::JobPromiseBase;
    Job<T> get_return_object() noexcept;
    template<typename U>
        requires std::is_constructible_v<T, U &&>
    void return_value(U &&v)
    {
        _value.emplace(std::forward<U>(v));
    }
    T result()
    {
        if (this->_error)
            std::rethrow_exception(this->_error);
        return std::move(*_value);
    }

private:
    std::optional<T> _value;
};

template<>
class JobPromise<void> final : public JobPromiseBase<void>
{
public:
    using JobPromiseBase<void>::JobPromiseBase;
    Job<void> get_return_object() noexcept;
    void return_void() noexcept {}
    void result()
    {
        if (_error)
            std::rethrow_exception(_error);
    }
};

} // namespace detail

// A coroutine that belongs to the task scope of its owner (see above). It
// starts at once; dropping the Job object lets it run to its end on its own.
// It can be awaited once, by a Job or by a QCoro task.
template<typename T>
class Job
{
public:
    using promise_type = detail::JobPromise<T>;
    using value_type = T;

    Job() = default;
    explicit Job(std::coroutine_handle<promise_type> h) : _h(h) {}
    Job(Job &&o) noexcept : _h(std::exchange(o._h, {})) {}
    Job &operator=(Job &&o) noexcept
    {
        if (this != &o) {
            release();
            _h = std::exchange(o._h, {});
        }
        return *this;
    }
    Job(const Job &) = delete;
    Job &operator=(const Job &) = delete;
    ~Job() { release(); }

    bool isDone() const { return !_h || _h.done(); }

    auto operator co_await() const noexcept
    {
        struct Awaiter {
            std::coroutine_handle<promise_type> h;
            bool await_ready() const noexcept { return !h || h.done(); }
            void await_suspend(std::coroutine_handle<> c) noexcept { h.promise()._continuation = c; }
            T await_resume()
            {
                if (!h)
                    throw Cancelled{};
                return h.promise().result();
            }
        };
        return Awaiter{_h};
    }

private:
    void release()
    {
        if (_h && std::exchange(_h.promise()._released, true))
            _h.destroy();
        _h = {};
    }
    std::coroutine_handle<promise_type> _h;
};

namespace detail {
template<typename T>
Job<T> JobPromise<T>::get_return_object() noexcept
{
    return Job<T>(std::coroutine_handle<JobPromise<T>>::from_promise(*this));
}
inline Job<void> JobPromise<void>::get_return_object() noexcept
{
    return Job<void>(std::coroutine_handle<JobPromise<void>>::from_promise(*this));
}
} // namespace detail

} // namespace qz
