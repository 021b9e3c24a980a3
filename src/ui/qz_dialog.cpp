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

int g_open = 0;

// One open dialog, from its creation until it completes.
class AskSession : public QObject
{
    Q_OBJECT
public:
    AskSession(QQuickItem *item, QQuickItem *previousFocus, QzAskDone done)
        : QObject(item), _item(item), _previous(previousFocus), _done(std::move(done))
    {
        ++g_open;
    }
    ~AskSession() override
    {
        --g_open;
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
        auto done = std::move(_done);
        _done = nullptr;
        if (_item) {
            _item->setVisible(false);
            _item->deleteLater();
        }
        if (_previous && _previous->window())
            _previous->forceActiveFocus(Qt::PopupFocusReason);
        done(result);
    }

    QPointer<QQuickItem> _item;
    QPointer<QQuickItem> _previous;
    QzAskDone _done;
};

} // namespace

bool qzAskThen(QQuickItem *at, const QString &title, const QStringList &options, const QString &body, int firstFocus,
               QzAskDone done)
{
    QQuickWindow *window = at ? at->window() : nullptr;
    QQmlEngine *engine = at ? qmlEngine(at) : nullptr;
    if (!window || !engine || options.isEmpty())
        return false;

    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Qz/Ui/QzAsk.qml")));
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
    qz::Once<std::optional<int>> chosen;
    if (!qzAskThen(at, title, options, body, firstFocus, chosen.sink()))
        co_return std::nullopt;
    co_return co_await chosen;
}

QzDialogs &QzDialogs::get()
{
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
    return qzAskThen(at, title, options, body, firstFocus, [done](std::optional<int> r) {
        if (done.isCallable())
            QJSValue(done).call({QJSValue(r.value_or(-1))});
    });
}

int QzDialogs::openCount() const
{
    return g_open;
}

#include "qz_dialog.moc"
