/*
 * Tracks one asynchronous load and publishes its status, error and result together through
 * changed(). run() hands an operation to drive(), which awaits it; begin(), finish() and fail()
 * report work done elsewhere. Both ways go through _latest, so a newer start or outcome overtakes
 * an operation still pending.
 */
#include "ui/loader.h"

#include "core/i18n.h"
#include "core/services.h"

namespace {
// How failures read, per services (the provider client installs its own).
struct ErrorReaders {
    QzLoad::ErrorReader reader;
};
} // namespace

QzLoad::QzLoad(QObject *parent) : QObject(parent) {}

void QzLoad::setRetryable(bool on)
{
    if (on == _retryable)
        return;
    _retryable = on;
    emit changed();
}

// Kept in the current services, not in a loader: loaders under the same services share it, and a
// later call replaces it.
void QzLoad::setErrorReader(ErrorReader reader)
{
    qz::Services::current().get<ErrorReaders>().reader = std::move(reader);
}

// The kind wins over the text: "offline" looks up err_offline, and the text shows only when the
// kind is empty.
QString QzLoad::textOf(const QzFailure &f)
{
    if (!f.kind.isEmpty())
        return qz::t(QStringLiteral("err_") + f.kind);
    return f.text;
}

void QzLoad::set(Status s, const QString &error, const QVariant &result)
{
    _status = s;
    _error = error;
    _result = result;
    emit changed();
}

void QzLoad::run(Operation op, bool retryable)
{
    _op = std::move(op);
    // A retry action keeps retrying on even when the caller passes false.
    _retryable = retryable || bool(_retryAction);
    if (_op)
        drive(_op);
}

void QzLoad::setRetryAction(std::function<void()> action)
{
    _retryAction = std::move(action);
    // Can only turn retrying on; clearing the action leaves the flag as it was.
    setRetryable(bool(_retryAction) || _retryable);
}

// Takes the operation by value, so the coroutine keeps its own copy if run() replaces _op while it
// waits.
qz::Job<> QzLoad::drive(Operation op)
{
    const qz::StopToken current = _latest.next(tasks().token());
    ++_runs;
    set(Loading, {}, {});
    std::optional<QzFailure> failure;
    QVariant value;
    try {
        value = co_await qz::until(current, op());
    } catch (const QzFailure &f) {
        failure = f;
    } catch (const qz::Cancelled &) {
        throw; // overtaken, or the loader went
    } catch (...) {
        const auto e = std::current_exception();
        const ErrorReader &reader = qz::Services::current().get<ErrorReaders>().reader;
        if (reader)
            failure = reader(e);
        // Without a reader, or when it doesn't recognise the exception, the exception's own
        // message is shown.
        if (!failure) {
            try {
                std::rethrow_exception(e);
            } catch (const std::exception &ex) {
                failure = QzFailure{{}, QString::fromUtf8(ex.what())};
            } catch (...) {
                failure = QzFailure{{}, QStringLiteral("Error")};
            }
        }
    }
    if (failure)
        set(Failed, textOf(*failure), {});
    else
        set(Ready, {}, value);
}

void QzLoad::begin()
{
    _latest.cancel();
    ++_runs;
    set(Loading, {}, {});
}

void QzLoad::finish(const QVariant &result)
{
    _latest.cancel();
    set(Ready, {}, result);
}

void QzLoad::fail(const QString &kind, const QString &text)
{
    _latest.cancel();
    set(Failed, textOf({kind, text}), {});
}

// The signal goes out in every case, before anything restarts. An action takes precedence over the
// stored operation.
void QzLoad::retry()
{
    emit retryRequested();
    if (_retryAction)
        _retryAction();
    else if (_op)
        drive(_op);
}
