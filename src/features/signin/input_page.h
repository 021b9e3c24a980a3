#pragma once

#include "core/clock.h"

#include <QObject>
#include <QQmlEngine>
#include <QVariantMap>

#include <QCoroTask>

#include <optional>

class Navigator;
namespace qz {
class Services;
}

// What an input page is opened with.
struct InputPageSetup {
    int step = 1;
    int steps = 1;           // the step line shows only when more than 1
    QString title;           // a translated label
    QString text;            // the text the field starts with
    QString hint;            // greyed example inside the empty field
    QString note;            // a line of help below the field
    bool address = false;    // the on-screen keyboard's address layout
    bool password = false;   // "•" for every character, "Sign in" on the button

    QVariantMap props() const;
};

// Opens a full-screen input page on top. Gives the field's text (not
// trimmed) when it is closed with its button or Enter, and nothing when it is
// closed any other way (Escape / Back) or the screens are thrown away.
QCoro::Task<std::optional<QString>> openInputPage(Navigator &nav, InputPageSetup setup);

// The rules of one input page (InputPage.qml): its keys, the request for the
// on-screen keyboard shortly after it opens, and closing it with or without
// the text.
class InputPageState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    // The key of the page on the navigator, which closes it.
    Q_PROPERTY(int screenKey READ screenKey WRITE setScreenKey NOTIFY screenKeyChanged)
    Q_PROPERTY(bool password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool fieldFocused READ fieldFocused WRITE setFieldFocused NOTIFY fieldFocusedChanged)
    Q_PROPERTY(int keyboardRequests READ keyboardRequests NOTIFY keyboardRequestsChanged)
    Q_PROPERTY(bool closed READ closed NOTIFY closedChanged)
public:
    static constexpr qint64 keyboardDelayMs = 250;

    // What a key pressed in the field does.
    enum KeyAction { Edit, Submit, Keyboard, ToButton };
    Q_ENUM(KeyAction)

    // Made by QML: the current services.
    explicit InputPageState(QObject *parent = nullptr);
    explicit InputPageState(qz::Services &services, QObject *parent = nullptr);

    int screenKey() const { return _screenKey; }
    void setScreenKey(int key);
    bool password() const { return _password; }
    void setPassword(bool p);
    bool fieldFocused() const { return _fieldFocused; }
    void setFieldFocused(bool f);
    int keyboardRequests() const { return _keyboardRequests; }
    bool closed() const { return _closed; }

    // key: as delivered; original: the key the device sent (Input.originalKey);
    // caretAtEnd: the caret stands after the last character.
    Q_INVOKABLE int fieldKey(int key, int original, int modifiers, bool caretAtEnd) const;
    // The page is on screen with the focus in its field.
    Q_INVOKABLE void opened();
    // Asks the platform for its on-screen keyboard (nothing where it has none).
    Q_INVOKABLE void requestKeyboard();
    // Closes the page with the text / without a result. Only the first counts.
    Q_INVOKABLE void submit(const QString &text);
    Q_INVOKABLE void cancel();

signals:
    void screenKeyChanged();
    void passwordChanged();
    void fieldFocusedChanged();
    void keyboardRequestsChanged();
    void closedChanged();

private:
    void close(std::optional<QString> text);

    Navigator &_nav;
    int _screenKey = 0;
    bool _password = false;
    bool _fieldFocused = false;
    int _keyboardRequests = 0;
    bool _closed = false;
    QzTimer _keyboard;
};
