#include "ui/loader.h"

#include "core/i18n.h"

#include <QPointer>

namespace {
QzLoad::ErrorReader g_reader;
}

QzLoad::QzLoad(QObject *parent) : QObject(parent) {}

void QzLoad::setRetryable(bool on)
{
    if (on == _retryable)
        return;
    _retryable = on;
    emit changed();
}

void QzLoad::setErrorReader(ErrorReader reader)
{
    g_reader = std::move(reader);
}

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
    _retryable = retryable || bool(_retryAction);
    if (_op)
        drive(_op, ++_generation);
}

void QzLoad::setRetryAction(std::function<void()> action)
{
    _retryAction = std::move(action);
    setRetryable(bool(_retryAction) || _retryable);
}

QCoro::Task<> QzLoad::drive(Operation op, quint64 generation)
{
    QPointer<QzLoad> self(this);
    ++_runs;
    set(Loading, {}, {});
    std::optional<QzFailure> failure;
    QVariant value;
    try {
        value = co_await op();
    } catch (const QzFailure &f) {
        failure = f;
    } catch (...) {
        const auto e = std::current_exception();
        if (g_reader)
            failure = g_reader(e);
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
    if (!self || generation != self->_generation)
        co_return;
    if (failure)
        self->set(Failed, textOf(*failure), {});
    else
        self->set(Ready, {}, value);
}

void QzLoad::begin()
{
    ++_generation;
    ++_runs;
    set(Loading, {}, {});
}

void QzLoad::finish(const QVariant &result)
{
    ++_generation;
    set(Ready, {}, result);
}

void QzLoad::fail(const QString &kind, const QString &text)
{
    ++_generation;
    set(Failed, textOf({kind, text}), {});
}

void QzLoad::retry()
{
    emit retryRequested();
    if (_retryAction)
        _retryAction();
    else if (_op)
        drive(_op, ++_generation);
}
