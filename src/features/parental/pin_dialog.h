#pragma once

#include "core/clock.h"

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QQuickItem>
#include <QString>

// The rules of one PIN dialog (PinDialog.qml, opened through the navigator:
// a lock and the title, one field of at most 8 digits shown as "•",
// "Cancel" and "OK"): what each key does to the field, the requests for the
// on-screen keyboard, and closing with the entered text (possibly empty) on
// OK or Enter, or without an answer otherwise (Cancel, Escape / Back, a
// click beside the card). The view shows one "•" per digit.
class PinDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int length READ length NOTIFY textChanged)
    Q_PROPERTY(QString masked READ masked NOTIFY textChanged)
    Q_PROPERTY(bool fieldFocused READ fieldFocused WRITE setFieldFocused NOTIFY fieldFocusedChanged)
    Q_PROPERTY(int keyboardRequests READ keyboardRequests NOTIFY keyboardRequestsChanged)
    Q_PROPERTY(bool closed READ closed NOTIFY closedChanged)
    // How long the view stays, hidden, after it closed.
    Q_PROPERTY(int releaseDelay READ releaseDelay CONSTANT)
public:
    static constexpr int maxDigits = 8;
    static constexpr qint64 openDelayMs = 350;   // before the dialog shows
    static constexpr qint64 focusFirstMs = 300;  // focus steps after it shows
    static constexpr qint64 focusAgainMs = 800;
    static constexpr qint64 releaseMs = 1000;    // kept this long after it closed

    // What a key pressed in the field does.
    enum KeyAction {
        Pass,      // not the field's: moves the focus, or the dialog's keys
        Digit,     // appended (when there is room)
        Dropped,   // a character the field does not take
        Erase,     // the last digit goes
        Submit,    // closes with the digits
        Cancel,    // closes without an answer
    };
    Q_ENUM(KeyAction)

    explicit PinDialogState(QObject *parent = nullptr);

    int length() const { return int(_text.size()); }
    QString masked() const { return QString(_text.size(), QChar(0x2022)); }
    bool fieldFocused() const { return _fieldFocused; }
    void setFieldFocused(bool f);
    int keyboardRequests() const { return _keyboardRequests; }
    bool closed() const { return _closed; }
    int releaseDelay() const { return int(releaseMs); }
    // The digits entered so far (for the one who opened the dialog).
    QString text() const { return _text; }

    // What the key does (key as delivered, text as typed).
    static KeyAction keyAction(int key, const QString &text, int modifiers);
    // Carries out a key pressed in the field; true when the field took it.
    Q_INVOKABLE bool key(int key, const QString &text, int modifiers);
    // Text from an input method or a paste: its digits, up to the limit.
    Q_INVOKABLE void type(const QString &text);
    Q_INVOKABLE void erase();
    // The field was clicked: focus it and ask for the keyboard.
    Q_INVOKABLE void fieldClicked() { focusStep(); }
    // The dialog shows: the focus steps are scheduled.
    Q_INVOKABLE void opened();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void cancel();

signals:
    void textChanged();
    void fieldFocusedChanged();
    void keyboardRequestsChanged();
    void closedChanged();
    // The view moves the focus into the field.
    void focusRequested();
    // answered: OK or Enter (text() holds the digits); false otherwise.
    void finished(bool answered);
    // The same for the one who opened the dialog: the digits, or nothing
    // (an invalid value) when it closed without an answer.
    void closedWith(const QVariant &digits);

private:
    void focusStep();
    void close(bool answered);

    QString _text;
    bool _fieldFocused = false;
    int _keyboardRequests = 0;
    bool _closed = false;
    QzTimer _first;
    QzTimer _again;
};

// The PIN field: takes keys and input-method text for its dialog state and
// asks for the digit keyboard. Its look is drawn by its QML children.
class PinField : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(PinDialogState *dialog READ dialog WRITE setDialog NOTIFY dialogChanged)
public:
    explicit PinField(QQuickItem *parent = nullptr);

    PinDialogState *dialog() const { return _state; }
    void setDialog(PinDialogState *s);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

signals:
    void dialogChanged();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;

private:
    QPointer<PinDialogState> _state;
};
