/*
 * Turns key presses and input-method text into the digits of a PIN and closes the dialog at most
 * once. PinField hands both kinds of input to its PinDialogState, which sorts a key with keyAction
 * and then edits the text or closes. Once _closed is set, typing, erasing and the focus steps do
 * nothing, and a key is reported as not taken. After opened(), two timers run the same focus step,
 * which asks for the field's focus and the on-screen keyboard.
 */
#include "features/parental/pin_dialog.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QKeyEvent>

namespace {

// The digit a key stands for: its text when that is one digit (keyboards),
// else its key code (remote controls send digit keys without text).
QChar digitOf(int key, const QString &text)
{
    if (text.size() == 1 && text[0] >= QLatin1Char('0') && text[0] <= QLatin1Char('9'))
        return text[0];
    // The digit key codes are consecutive, so Key_7 without text gives u'0' + 7, which is '7'.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return QChar(u'0' + (key - Qt::Key_0));
    // A null QChar means "no digit"; keyAction tests for it with isNull().
    return {};
}

} // namespace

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

// The order decides: other modifiers first, then the named keys, then digits, then other printable
// text. Ctrl+5 is passed on as a shortcut, Key_5 with empty text is a Digit, and "a" is Dropped.
PinDialogState::KeyAction PinDialogState::keyAction(int key, const QString &text, int modifiers)
{
    // Shift and the keypad flag are ignored, since some layouts type digits with Shift and keypad
    // digits carry the flag.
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
    // Dropped differs from Pass in that key() returns true for it, so the letter goes no further
    // than the field.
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

// The limit is checked before each character and non-digits are skipped: with 7 digits entered,
// "a12" adds only the 1. Text that adds nothing emits no signal.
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
    // The second step, or a click, may find the field already focused; the keyboard is then still
    // asked for. A counter is used so that each request is a visible change.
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
    // Set before the signals, so that a handler calling submit() or cancel() again returns at once
    // and the dialog answers only once.
    _closed = true;
    _first.stop();
    _again.stop();
    emit closedChanged();
    emit finished(answered);
    // OK on an empty field sends a valid QVariant holding an empty string; only closing without an
    // answer sends an invalid one.
    emit closedWith(answered ? QVariant(_text) : QVariant());
}

// ------------------------------------------------------------------ PinField

PinField::PinField(QQuickItem *parent) : QQuickItem(parent)
{
    // Without this flag Qt sends the item no input-method events.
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
    // Both positions are 0, the only one that fits the empty text reported above.
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
        return 0;
    case Qt::ImEnterKeyType:
        return int(Qt::EnterKeyDone);
    default:
        return QQuickItem::inputMethodQuery(query);
    }
}

// An ignored key travels on to the parent items, which is how the keys that key() leaves alone
// reach the dialog around the field.
void PinField::keyPressEvent(QKeyEvent *event)
{
    if (_state && _state->key(event->key(), event->text(), int(event->modifiers())))
        event->accept();
    else
        event->ignore();
}

void PinField::inputMethodEvent(QInputMethodEvent *event)
{
    // Only committed text counts; text still being composed is not added.
    if (_state && !event->commitString().isEmpty())
        _state->type(event->commitString());
    event->accept();
}
