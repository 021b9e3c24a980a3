#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QVariant>

#include "core/tasks.h"

#include <QCoroTask>

#include <exception>
#include <functional>
#include <optional>

// A failure as the loading placeholder shows it: a provider error carries its
// kind ("net", "auth", "format", "expired", "opcode") and is shown as the text
// of "err_" + kind; any other failure shows its own text.
struct QzFailure {
    QString kind;
    QString text;
};

// The state behind a loading placeholder (QzLoader.qml): runs an asynchronous
// operation and holds loading, the failure text or the result. A later run
// (or retry) overtakes an earlier one: the earlier result is dropped.
class QzLoad : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(Status status READ status NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QVariant result READ result NOTIFY changed)
    Q_PROPERTY(bool retryable READ retryable WRITE setRetryable NOTIFY changed)
    Q_PROPERTY(int runs READ runs NOTIFY changed)
public:
    enum Status { Idle, Loading, Failed, Ready };
    Q_ENUM(Status)
    using Operation = std::function<QCoro::Task<QVariant>()>;
    // Turns an exception that the operation threw into a failure, or nothing
    // when it does not know it. The provider client installs one for its errors.
    using ErrorReader = std::function<std::optional<QzFailure>(std::exception_ptr)>;

    explicit QzLoad(QObject *parent = nullptr);

    qz::TaskScope &tasks() { return _tasks; }

    Status status() const { return _status; }
    QString error() const { return _error; }
    QVariant result() const { return _result; }
    bool retryable() const { return _retryable; }
    void setRetryable(bool on);
    // How many times an operation was started (run and retries).
    int runs() const { return _runs; }

    // Runs op. With retryable, the Retry button runs op again.
    void run(Operation op, bool retryable = false);
    // A retry action of its own (shown as Retry); replaces running op again.
    void setRetryAction(std::function<void()> action);

    // For operations driven from QML.
    Q_INVOKABLE void begin();
    Q_INVOKABLE void finish(const QVariant &result);
    // kind non-empty: a provider error of that kind; else text is shown.
    Q_INVOKABLE void fail(const QString &kind, const QString &text = {});
    // What Retry does: the retry action, else the last operation again; the
    // signal tells QML-driven users.
    Q_INVOKABLE void retry();

    // The text a failure shows.
    static QString textOf(const QzFailure &f);
    static void setErrorReader(ErrorReader reader);

signals:
    void changed();
    void retryRequested();

private:
    qz::Job<> drive(Operation op);
    void set(Status s, const QString &error, const QVariant &result);

    Status _status = Idle;
    QString _error;
    QVariant _result;
    bool _retryable = false;
    int _runs = 0;
    Operation _op;
    std::function<void()> _retryAction;
    qz::Latest _latest;   // a later run overtakes an earlier one
    qz::TaskScope _tasks; // last: its work ends before the rest goes
};
