/*
 * Shows modal dialogs over the window of a given item and hands each answer to a callback. The
 * opening functions create the QML item, hang it into the window, attach a session object as its
 * child, connect the answer and restart signals to the session and only then call the view's
 * open(). The session hides and releases the item, gives the focus back and runs the callback at
 * most once. The coroutine and the QML singleton are thin layers over these functions.
 */
#include "ui/qz_dialog.h"

#include "core/clock.h"

#include "ui/shell.h"

#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQuickItem>
#include <QQuickWindow>

#include <algorithm>
#include <coroutine>
#include <memory>

namespace {

// Counts living sessions: up in their constructors, down in their destructors. An answered dialog
// therefore still counts until its item is really deleted.
int g_open = 0;

// One open dialog, from its creation until it completes.
class AskSession : public QObject
{
    Q_OBJECT
public:
    // The session is a child of the item, so it needs no other owner and cannot outlive the
    // dialog.
    AskSession(QQuickItem *item, QQuickItem *previousFocus, QzAskDone done)
        : QObject(item), _item(item), _previous(previousFocus), _done(std::move(done))
    {
        ++g_open;
    }
    ~AskSession() override
    {
        --g_open;
        // After an answer _done is empty and this does nothing. When the item's own destruction
        // deletes the session, _item already reads null, so the dying item is left alone.
        finish(std::nullopt); // the dialog went away without an answer
    }

public slots:
    // The dialog's done(index) signal; -1 is none.
    void done(int index) { finish(index < 0 ? std::nullopt : std::optional<int>(index)); }
    void dismiss() { finish(std::nullopt); }

private:
    void finish(std::optional<int> result)
    {
        if (!_done)
            return;
        // Taken out before anything else happens: hiding the item or moving the focus can run QML
        // that answers again, and that second call must find no callback. A moved-from
        // std::function has no defined content, hence the explicit null.
        auto done = std::move(_done);
        _done = nullptr;
        if (_item) {
            _item->setVisible(false);
            // This usually runs inside the item's own done signal; deleting at once would destroy
            // the sender and this session in the middle of the call.
            _item->deleteLater();
        }
        // The item that had the focus may have been destroyed or taken out of its window
        // meanwhile.
        if (_previous && _previous->window())
            _previous->forceActiveFocus(Qt::PopupFocusReason);
        // Last, so that a callback which opens another dialog does not lose the focus to the
        // restoring above.
        done(result);
    }

    QPointer<QQuickItem> _item;
    QPointer<QQuickItem> _previous;
    QzAskDone _done;
};

// One open dialog of any view, from its creation until it answers.
class DialogSession : public QObject
{
    Q_OBJECT
public:
    DialogSession(QQuickItem *item, QQuickItem *previousFocus, QzDialogDone done)
        : QObject(item), _item(item), _previous(previousFocus), _done(std::move(done))
    {
        ++g_open;
    }
    ~DialogSession() override
    {
        --g_open;
        finish(std::nullopt);
    }

public slots:
    void done(const QVariant &result)
    {
        // QML's undefined arrives as an invalid variant and null as a null one; both mean
        // dismissed. Values such as 0 or false are real answers and pass through.
        finish(!result.isValid() || result.isNull() ? std::nullopt : std::optional<QVariant>(result));
    }
    void dismiss() { finish(std::nullopt); }

private:
    void finish(std::optional<QVariant> result)
    {
        if (!_done)
            return;
        auto done = std::move(_done);
        _done = nullptr;
        if (_item) {
            _item->setVisible(false);
            // The item may stay alive for a while below, and must not take input during that time.
            _item->setEnabled(false);
            // A view without this property yields an invalid variant, which converts to 0, so the
            // item goes at the next chance.
            const int keepMs = _item->property("releaseMs").toInt();
            if (keepMs > 0) {
                // The delayed call holds its own guarded pointer, since the window may delete the
                // item, and this session with it, before the time is up.
                QPointer<QQuickItem> item = _item;
                Clock::get().schedule(keepMs, nullptr, [item] {
                    if (item)
                        item->deleteLater();
                });
            } else {
                _item->deleteLater();
            }
        }
        if (_previous && _previous->window())
            _previous->forceActiveFocus(Qt::PopupFocusReason);
        done(std::move(result));
    }

    QPointer<QQuickItem> _item;
    QPointer<QQuickItem> _previous;
    QzDialogDone _done;
};

} // namespace

bool qzDialogThen(QQuickItem *at, const QUrl &view, const QVariantMap &props, QzDialogDone done)
{
    QQuickWindow *window = at ? at->window() : nullptr;
    QQmlEngine *engine = at ? qmlEngine(at) : nullptr;
    if (!window || !engine)
        return false;
    QQmlComponent component(engine, view);
    auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(props, engine->rootContext()));
    if (!item) {
        qWarning("dialog %s: %s", qPrintable(view.toString()), qPrintable(component.errorString()));
        return false;
    }
    // A QML signal with one var parameter has this signature. The string-based connect below would
    // only print a warning on a mismatch, leaving a dialog that cannot deliver an answer.
    if (item->metaObject()->indexOfSignal("done(QVariant)") < 0) {
        qWarning("dialog %s has no signal done(var)", qPrintable(view.toString()));
        delete item;
        return false;
    }
    // Read before open(), which may move the focus into the dialog.
    QQuickItem *previous = window->activeFocusItem();
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    // The QObject parent decides the lifetime, the parent item where it is drawn; the item needs
    // both.
    item->setParent(window->contentItem());
    item->setParentItem(window->contentItem());

    auto *session = new DialogSession(item, previous, std::move(done));
    QObject::connect(item, SIGNAL(done(QVariant)), session, SLOT(done(QVariant)));
    // A restart throws every screen away, the dialog included.
    QObject::connect(&QZApp::get(), SIGNAL(generationChanged()), session, SLOT(dismiss()));
    QMetaObject::invokeMethod(item, "open");
    return true;
}

bool qzAskThen(QQuickItem *at, const QString &title, const QStringList &options, const QString &body, int firstFocus,
               QzAskDone done)
{
    QQuickWindow *window = at ? at->window() : nullptr;
    QQmlEngine *engine = at ? qmlEngine(at) : nullptr;
    if (!window || !engine || options.isEmpty())
        return false;

    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Qz/Ui/QzAsk.qml")));
    // firstFocus is clamped to a valid option: with three options 7 becomes 2 and -1 becomes 0.
    // The refusal of empty options above keeps the upper bound from falling below the lower one.
    const QVariantMap props{
        {QStringLiteral("title"), title},
        {QStringLiteral("options"), options},
        {QStringLiteral("body"), body},
        {QStringLiteral("firstFocus"), std::clamp(firstFocus, 0, int(options.size()) - 1)},
    };
    auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(props, engine->rootContext()));
    if (!item) {
        qWarning("qzAsk: %s", qPrintable(component.errorString()));
        return false;
    }
    QQuickItem *previous = window->activeFocusItem();
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(window->contentItem());
    item->setParentItem(window->contentItem());

    auto *session = new AskSession(item, previous, std::move(done));
    QObject::connect(item, SIGNAL(done(int)), session, SLOT(done(int)));
    // A restart throws every screen away, the dialog included.
    QObject::connect(&QZApp::get(), SIGNAL(generationChanged()), session, SLOT(dismiss()));
    QMetaObject::invokeMethod(item, "open");
    return true;
}

QCoro::Task<std::optional<int>> qzAsk(QQuickItem *at, const QString &title, const QStringList &options,
                                      const QString &body, int firstFocus)
{
    // If no dialog could be shown, the sink is never called, so the function must return instead
    // of awaiting. The reference parameters may be dangling once the coroutine has suspended; use
    // them only before co_await.
    qz::Once<std::optional<int>> chosen;
    if (!qzAskThen(at, title, options, body, firstFocus, chosen.sink()))
        co_return std::nullopt;
    co_return co_await chosen;
}

QzDialogs &QzDialogs::get()
{
    // Made on first use and never deleted, so it stays valid for any engine, even during shutdown.
    static QzDialogs *d = new QzDialogs;
    return *d;
}

QzDialogs *QzDialogs::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&get(), QJSEngine::CppOwnership);
    return &get();
}

bool QzDialogs::ask(QQuickItem *at, const QString &title, const QStringList &options, const QString &body,
                    int firstFocus, const QJSValue &done)
{
    // Runs only if a dialog was shown; on a false return the script function is not called. The
    // default done is undefined, hence the callable check.
    return qzAskThen(at, title, options, body, firstFocus, [done](std::optional<int> r) {
        if (done.isCallable())
            QJSValue(done).call({QJSValue(r.value_or(-1))});
    });
}

bool QzDialogs::open(QQuickItem *at, const QUrl &view, const QVariantMap &props, const QJSValue &done)
{
    // The answer may come while the engine is going away; then the script function gets undefined
    // instead of a converted value.
    QPointer<QQmlEngine> engine = at ? qmlEngine(at) : nullptr;
    return qzDialogThen(at, view, props, [done, engine](std::optional<QVariant> r) {
        if (!done.isCallable())
            return;
        QJSValue arg;
        if (r && engine)
            arg = engine->toScriptValue(*r);
        QJSValue(done).call({arg});
    });
}

int QzDialogs::openCount() const
{
    return g_open;
}

#include "qz_dialog.moc"
