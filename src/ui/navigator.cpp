/*
 * Keeps the open screens and the waiting dialogs as plain records and leaves the showing to
 * whoever follows the signals. A coroutine that opens something appends a record with a one-shot
 * callback, emits a signal and suspends until the callback runs. Closing goes the other way:
 * records leave the list first, then the signals go out, and the callbacks are queued on the event
 * loop. Screens and dialogs draw their keys from one counter, so a key names one or the other.
 */
#include "ui/navigator.h"

#include "core/clock.h"
#include "core/services.h"

#include <QCoreApplication>

Navigator::Navigator(qz::Services &, QObject *parent) : QObject(parent) {}

Navigator::~Navigator()
{
    // Whoever waits for a screen hears that it went.
    for (Screen &s : _screens) {
        // Empty for a screen that replaceAll() put there. The callbacks run directly here, because
        // a queued hand-over would outlive the navigator.
        if (s.done)
            s.done(std::nullopt);
    }
    for (Dialog &d : _dialogs)
        d.done(std::nullopt);
}

Navigator *Navigator::create(QQmlEngine *, QJSEngine *)
{
    Navigator *n = &get();
    // The engine owns what create() returns and would delete the shared navigator along with
    // itself.
    QJSEngine::setObjectOwnership(n, QJSEngine::CppOwnership);
    return n;
}

Navigator &Navigator::get()
{
    return qz::Services::current().get<Navigator>();
}

QUrl Navigator::viewUrl(const QString &modulePath, const QString &file)
{
    return QUrl(QStringLiteral("qrc:/qt/qml/%1/%2.qml").arg(modulePath, file));
}

void Navigator::registerScreen(const QString &id, const QUrl &view)
{
    _views.insert(id, view);
}

int Navigator::indexOf(int key) const
{
    for (qsizetype i = 0; i < _screens.size(); ++i) {
        if (_screens.at(i).key == key)
            return int(i);
    }
    return -1;
}

QList<int> Navigator::keys() const
{
    QList<int> out;
    for (const Screen &s : _screens)
        out << s.key;
    return out;
}

QString Navigator::idOf(int key) const
{
    const int i = indexOf(key);
    return i < 0 ? QString() : _screens.at(i).id;
}

QVariantMap Navigator::propsOf(int key) const
{
    const int i = indexOf(key);
    return i < 0 ? QVariantMap() : _screens.at(i).props;
}

QCoro::Task<Navigator::Result> Navigator::open(QString id, QVariantMap props)
{
    const QUrl view = _views.value(id);
    if (view.isEmpty()) {
        qWarning("no screen is registered as %s", qPrintable(id));
        co_return std::nullopt;
    }
    qz::Once<Result> closed;
    const int key = _next++;
    // Overwrites a screenKey the caller may have passed; the view must get the key of this very
    // record.
    props.insert(QStringLiteral("screenKey"), key);
    // The record is in place before pushed() goes out, so a slot that asks for depth or closes the
    // key at once finds it.
    _screens.append(Screen{key, id, props, closed.sink()});
    emit pushed(key, id, view, props);
    emit depthChanged();
    co_return co_await closed;
}

void Navigator::close(int key, Result result)
{
    const int i = indexOf(key);
    if (i < 0)
        return;
    // With keys 3, 5, 7 open, close(5) finds i = 1, takes 5 and 7 out and leaves 3. Then 7
    // completes with nothing and 5 with the result. Cutting the list before popped() means a
    // second close of the same key ends at the check above.
    QList<Screen> gone = _screens.mid(i);
    _screens.resize(i);
    emit popped(key);
    emit depthChanged();
    finish(std::move(gone), key, std::move(result));
}

void Navigator::replaceAll(const QString &id, QVariantMap props)
{
    const QUrl view = _views.value(id);
    if (view.isEmpty()) {
        qWarning("no screen is registered as %s", qPrintable(id));
        return;
    }
    QList<Screen> gone = std::exchange(_screens, {});
    const int key = _next++;
    props.insert(QStringLiteral("screenKey"), key);
    // No callback: nobody awaits a screen that was put here this way.
    _screens.append(Screen{key, id, props, {}});
    emit replaced(key, id, view, props);
    emit depthChanged();
    // Keys start at 1, so 0 matches no screen and each one completes with nothing.
    finish(std::move(gone), 0, std::nullopt);
}

void Navigator::restart()
{
    // Both lists are emptied before any signal, so slots see no leftovers. The stack stays empty
    // until a screen is opened or put in place. _next is not reset, so a late close() with an old
    // key cannot hit a new screen.
    QList<Screen> gone = std::exchange(_screens, {});
    const QList<Dialog> dialogs = std::exchange(_dialogs, {});
    ++_generation;
    emit generationChanged();
    emit depthChanged();
    finish(std::move(gone), 0, std::nullopt);
    for (const Dialog &d : dialogs) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [done = d.done] { done(std::nullopt); }, Qt::QueuedConnection);
    }
}

QCoro::Task<std::optional<int>> Navigator::ask(QString title, QStringList options, QString body, int firstFocus)
{
    qz::Once<Result> chosen;
    const int key = _next++;
    _dialogs.append(Dialog{key, chosen.sink()});
    emit asked(key, {{QStringLiteral("title"), title},
                     {QStringLiteral("options"), options},
                     {QStringLiteral("body"), body},
                     {QStringLiteral("firstFocus"), firstFocus}});
    const Result r = co_await chosen;
    co_return r ? std::optional<int>(r->toInt()) : std::nullopt;
}

void Navigator::answer(int key, int index)
{
    finishDialog(key, index < 0 ? std::nullopt : Result(index));
}

QCoro::Task<Navigator::Result> Navigator::dialog(QString id, QVariantMap props)
{
    const QUrl view = _views.value(id);
    if (view.isEmpty()) {
        qWarning("no dialog is registered as %s", qPrintable(id));
        co_return std::nullopt;
    }
    qz::Once<Result> answered;
    const int key = _next++;
    _dialogs.append(Dialog{key, answered.sink()});
    emit dialogOpened(key, view, props);
    co_return co_await answered;
}

void Navigator::answerDialog(int key, const QVariant &result)
{
    finishDialog(key, !result.isValid() || result.isNull() ? std::nullopt : Result(result));
}

void Navigator::finishDialog(int key, Result result)
{
    for (qsizetype i = 0; i < _dialogs.size(); ++i) {
        if (_dialogs.at(i).key == key) {
            // Taken out before the callback is queued, so a second answer to the same key finds
            // nothing and is ignored.
            const Dialog d = _dialogs.takeAt(i);
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [done = d.done, result = std::move(result)] { done(result); },
                Qt::QueuedConnection);
            return;
        }
    }
}

QList<int> Navigator::dialogs() const
{
    QList<int> out;
    for (const Dialog &d : _dialogs)
        out << d.key;
    return out;
}

void Navigator::finish(QList<Screen> gone, int key, Result result)
{
    if (gone.isEmpty())
        return;
    // The closing screen may be half destroyed at this moment, and whoever
    // waits must find it gone: hand over from the event loop, topmost first.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [gone = std::move(gone), key, result = std::move(result)] {
            // A flow waiting on an upper screen resumes before the one that waits on the screen
            // below it.
            for (qsizetype i = gone.size() - 1; i >= 0; --i) {
                const Screen &s = gone.at(i);
                if (s.done)
                    s.done(s.key == key ? result : std::nullopt);
            }
        },
        Qt::QueuedConnection);
}
