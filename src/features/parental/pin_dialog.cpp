#include "features/parental/pin_dialog.h"

#include "ui/shell.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQuickWindow>

#include <coroutine>

namespace {

// The digit a key stands for: its text when that is one digit (keyboards),
// else its key code (remote controls send digit keys without text).
QChar digitOf(int key, const QString &text)
{
    if (text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9'))
        return text[0];
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QChar(u'0' + (key - Qt::Key_0));
    return {};
}

// One open PIN dialog, from its creation until its answer is delivered; the
// item stays a second longer (hidden) before it goes.
class PinSession : public QObject
{
    Q_OBJECT
public:
    using Done = std::function<void(std::optional<QString>)>;
    PinSession(QQuickItem *item, PinDialogState *state, QQuickItem *previousFocus, Done done)
        : QObject(item), _item(item), _state(state), _previous(previousFocus), _done(std::move(done))
    {
    }
    ~PinSession() override { deliver(std::nullopt); }

public slots:
    void finished(bool answered)
    {
        std::optional<QString> answer;
        if (answered && _state)
            answer = _state->text();
        deliver(std::move(answer));
    }
    void dismiss()
    {
        if (_state)
            _state->cancel(); // comes back through finished()
        deliver(std::nullopt);
    }

private:
    void deliver(std::optional<QString> answer)
    {
        if (!_done)
            return;
        Done done = std::move(_done);
        _done = nullptr;
        if (_item) {
            _item->setVisible(false);
            _item->setEnabled(false);
            QPointer<QQuickItem> item = _item;
            Clock::get().schedule(PinDialogState::releaseMs, nullptr, [item] {
                if (item)
                    item->deleteLater();
            });
        }
        if (_previous && _previous->window())
            _previous->forceActiveFocus(Qt::PopupFocusReason);
        done(std::move(answer));
    }

    QPointer<QQuickItem> _item;
    QPointer<PinDialogState> _state;
    QPointer<QQuickItem> _previous;
    Done _done;
};

// The engine of the nearest item at or above `item` that QML made.
QQmlEngine *engineOf(QQuickItem *item)
{
    for (QQuickItem *p = item; p; p = p->parentItem()) {
        if (QQmlEngine *e = qmlEngine(p))
            return e;
    }
    return nullptr;
}

// Shows the dialog over the context's window; false (and done is never
// called) when there is no window or the view cannot be made.
bool showPinDialog(QQuickItem *context, const QString &title, const QString &hint, PinSession::Done done)
{
    QQuickWindow *window = context ? context->window() : nullptr;
    QQmlEngine *engine = engineOf(context);
    if (!window || !engine)
        return false;
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qt/qml/Qz/Parental/PinDialog.qml")));
    const QVariantMap props{{QStringLiteral("title"), title}, {QStringLiteral("hint"), hint}};
    auto *item = qobject_cast<QQuickItem *>(component.createWithInitialProperties(props, engine->rootContext()));
    if (!item) {
        qWarning("pin dialog: %s", qPrintable(component.errorString()));
        return false;
    }
    auto *state = qobject_cast<PinDialogState *>(item->property("pinState").value<QObject *>());
    if (!state) {
        delete item;
        return false;
    }
    QQuickItem *previous = window->activeFocusItem();
    QQmlEngine::setObjectOwnership(item, QQmlEngine::CppOwnership);
    item->setParent(window->contentItem());
    item->setParentItem(window->contentItem());

    auto *session = new PinSession(item, state, previous, std::move(done));
    QObject::connect(state, SIGNAL(finished(bool)), session, SLOT(finished(bool)));
    // A restart throws every screen away, the dialog included.
    QObject::connect(&QZApp::get(), SIGNAL(generationChanged()), session, SLOT(dismiss()));
    QMetaObject::invokeMethod(item, "open");
    return true;
}

} // namespace

QCoro::Task<std::optional<QString>> pinDialog(QQuickItem *context, QString title, QString hint)
{
    QPointer<QQuickItem> ctx(context);
    co_await Clock::get().sleep(PinDialogState::openDelayMs);
    if (!ctx || !ctx->window())
        co_return std::nullopt;
    qz::Once<std::optional<QString>> answer;
    if (!showPinDialog(ctx, title, hint, answer.sink()))
        co_return std::nullopt;
    co_return co_await answer;
}

// ------------------------------------------------------------ PinDialogState

PinDialogState::PinDialogState(QObject *parent) : QObject(parent)
{
    _first.setSingleShot(true);
    _again.setSingleShot(true);
    connect(&_first, &QzTimer::timeout, this, &PinDialogState::focusStep);
    connect(&_again, &QzTimer::timeout, this, &PinDialogState::focusStep);
}

void PinDialogState::setFieldFocused(bool f)
{
    if (_fieldFocused == f)
        return;
    _fieldFocused = f;
    emit fieldFocusedChanged();
}

PinDialogState::KeyAction PinDialogState::keyAction(int key, const QString &text, int modifiers)
{
    const auto mods = Qt::KeyboardModifiers(modifiers) & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (mods != Qt::NoModifier)
        return Pass; // shortcuts
    switch (key) {
    case Qt::Key_Backspace:
        return Erase;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Select:
        return Submit;
    case Qt::Key_Escape:
    case Qt::Key_Back:
        return Cancel;
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        return Pass;
    default:
        break;
    }
    if (!digitOf(key, text).isNull())
        return Digit;
    if (!text.isEmpty() && text[0].isPrint())
        return Dropped;
    return Pass;
}

bool PinDialogState::key(int key, const QString &text, int modifiers)
{
    if (_closed)
        return false;
    switch (keyAction(key, text, modifiers)) {
    case Digit:
        type(QString(digitOf(key, text)));
        return true;
    case Dropped:
        return true;
    case Erase:
        erase();
        return true;
    case Submit:
        submit();
        return true;
    case Cancel:
        cancel();
        return true;
    case Pass:
        break;
    }
    return false;
}

void PinDialogState::type(const QString &text)
{
    if (_closed)
        return;
    QString next = _text;
    for (QChar c : text) {
        if (next.size() >= maxDigits)
            break;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            next += c;
    }
    if (next == _text)
        return;
    _text = next;
    emit textChanged();
}

void PinDialogState::erase()
{
    if (_closed || _text.isEmpty())
        return;
    _text.chop(1);
    emit textChanged();
}

void PinDialogState::opened()
{
    if (_closed)
        return;
    _first.start(focusFirstMs);
    _again.start(focusAgainMs);
}

void PinDialogState::focusStep()
{
    if (_closed)
        return;
    if (!_fieldFocused)
        emit focusRequested();
    ++_keyboardRequests;
    emit keyboardRequestsChanged();
    if (QInputMethod *im = QGuiApplication::inputMethod())
        im->show();
}

void PinDialogState::submit()
{
    close(true);
}

void PinDialogState::cancel()
{
    close(false);
}

void PinDialogState::close(bool answered)
{
    if (_closed)
        return;
    _closed = true;
    _first.stop();
    _again.stop();
    emit closedChanged();
    emit finished(answered);
}

// ------------------------------------------------------------------ PinField

PinField::PinField(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemAcceptsInputMethod, true);
    setActiveFocusOnTab(true);
}

void PinField::setDialog(PinDialogState *s)
{
    if (_state == s)
        return;
    _state = s;
    emit dialogChanged();
}

QVariant PinField::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return true;
    case Qt::ImHints:
        return int(Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText
                   | Qt::ImhNoAutoUppercase);
    case Qt::ImSurroundingText:
    case Qt::ImCurrentSelection:
        return QString(); // the digits never leave the field
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
        return 0;
    case Qt::ImEnterKeyType:
        return int(Qt::EnterKeyDone);
    default:
        return QQuickItem::inputMethodQuery(query);
    }
}

void PinField::keyPressEvent(QKeyEvent *event)
{
    if (_state && _state->key(event->key(), event->text(), int(event->modifiers())))
        event->accept();
    else
        event->ignore();
}

void PinField::inputMethodEvent(QInputMethodEvent *event)
{
    if (_state && !event->commitString().isEmpty())
        _state->type(event->commitString());
    event->accept();
}

#include "pin_dialog.moc"
