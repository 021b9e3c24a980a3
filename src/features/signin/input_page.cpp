/*
 * Opens a one-field input page and holds the rules it runs by. openInputPage() turns the setup
 * into view properties and waits on the navigator; InputPageState, living in that page, ends the
 * wait when submit() or cancel() reaches close(). screenKey must be set before then, because
 * close() uses it to tell the navigator which page to close.
 */
#include "features/signin/input_page.h"

#include "core/services.h"
#include "features/signin/screens.h"
#include "ui/navigator.h"

#include <QGuiApplication>
#include <QInputMethod>

// The keys are the names the view receives; note that text goes out as "initialText".
QVariantMap InputPageSetup::props() const
{
    return {
        {QStringLiteral("step"), step},
        {QStringLiteral("steps"), steps},
        {QStringLiteral("title"), title},
        {QStringLiteral("initialText"), text},
        {QStringLiteral("hint"), hint},
        {QStringLiteral("note"), note},
        {QStringLiteral("address"), address},
        {QStringLiteral("password"), password},
    };
}

QCoro::Task<std::optional<QString>> openInputPage(Navigator &nav, InputPageSetup setup)
{
    const std::optional<QVariant> r = co_await nav.open(signin::inputScreen, setup.props());
    // No result means cancelled, while an empty text that was submitted still comes back as a
    // value. Callers rely on the difference.
    if (!r)
        co_return std::nullopt;
    co_return r->toString();
}

InputPageState::InputPageState(QObject *parent) : InputPageState(qz::Services::current(), parent) {}

InputPageState::InputPageState(qz::Services &services, QObject *parent)
    : QObject(parent), _nav(services.get<Navigator>())
{
    _keyboard.setSingleShot(true);
    connect(&_keyboard, &QzTimer::timeout, this, [this] {
        // Tested when the timer fires, not when it starts: the focus may have moved or the page
        // closed within the 250 ms.
        if (_fieldFocused && !_closed)
            requestKeyboard();
    });
}

void InputPageState::setScreenKey(int key)
{
    if (_screenKey == key)
        return;
    _screenKey = key;
    emit screenKeyChanged();
}

void InputPageState::setPassword(bool p)
{
    if (_password == p)
        return;
    _password = p;
    emit passwordChanged();
}

void InputPageState::setFieldFocused(bool f)
{
    if (_fieldFocused == f)
        return;
    _fieldFocused = f;
    emit fieldFocusedChanged();
}

int InputPageState::fieldKey(int key, int original, int modifiers, bool caretAtEnd) const
{
    // The keypad flag is masked out so that Enter on the number pad counts as a plain Enter. With
    // Shift or Ctrl held, the key stays with the field.
    const auto mods = Qt::KeyboardModifiers(modifiers) & ~Qt::KeypadModifier;
    // Checked on both codes and before the switch, so Select asks for the keyboard even when it is
    // delivered as Return.
    if (original == Qt::Key_Select || key == Qt::Key_Select)
        return Keyboard;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return mods == Qt::NoModifier ? Submit : Edit;
    case Qt::Key_Down:
        return mods == Qt::NoModifier ? ToButton : Edit;
    case Qt::Key_Right:
        // Right leaves the field only from the end of the text; elsewhere it moves the caret.
        return mods == Qt::NoModifier && caretAtEnd ? ToButton : Edit;
    default:
        return Edit;
    }
}

void InputPageState::opened()
{
    if (!_closed)
        _keyboard.start(keyboardDelayMs);
}

void InputPageState::requestKeyboard()
{
    ++_keyboardRequests;
    emit keyboardRequestsChanged();
    if (QInputMethod *im = QGuiApplication::inputMethod())
        im->show();
}

void InputPageState::submit(const QString &text)
{
    close(text);
}

void InputPageState::cancel()
{
    close(std::nullopt);
}

void InputPageState::close(std::optional<QString> text)
{
    if (_closed)
        return;
    // Set before the signal and the navigator call, so a second close triggered by either returns
    // at once.
    _closed = true;
    _keyboard.stop();
    emit closedChanged();
    std::optional<QVariant> result;
    if (text)
        result = QVariant(*text);
    _nav.close(_screenKey, std::move(result));
}
