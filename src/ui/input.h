#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QRectF>

class QQuickItem;
class QQuickWindow;
class QKeyEvent;

// The one input seam. Remote keys and the game-pad become the same small key
// vocabulary (OK = Return, Back = Escape, arrows), and keys that no focused
// control took are given the root key map: activate, move the focus in a
// direction or along the tab chain, scroll the focused scroll area.
class Input : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    static Input &get();
    static Input *create(QQmlEngine *, QJSEngine *);

    enum Direction { Left, Right, Up, Down };
    Q_ENUM(Direction)

    // Installs the translation of remote and game-pad keys on a window, and
    // keeps the control with the active focus in view.
    void attach(QQuickWindow *window);

    // The key that a remote's or device's key stands for (Select → Return,
    // keypad Enter → Return, Back → Escape); other keys map to themselves.
    static int normalizedKey(int key);
    // The key a device actually sent while its translation is delivered
    // (Select while the Return it stands for is handled); otherwise key.
    Q_INVOKABLE int originalKey(int key) const { return _resentFrom ? _resentFrom : key; }

    // The root key map for a key no focused control handled. True when used.
    Q_INVOKABLE bool fallback(QQuickItem *root, int key, int modifiers);

    // Of the candidates, the index of the nearest one in a direction from
    // `current` (scene rectangles), or -1 when none lies that way.
    static int nearest(const QRectF &current, const QList<QRectF> &candidates, Direction d);
    // Moves the active focus to the nearest focusable control in a direction.
    Q_INVOKABLE bool moveFocus(QQuickItem *root, Direction d);
    // Activates the focused control (a button's click, or its "activate").
    Q_INVOKABLE bool activate(QQuickItem *root);
    // Scrolls the scroll area around the focus by lines (dy) or pages.
    Q_INVOKABLE bool scrollFocused(QQuickItem *root, int dx, int dy, bool page);

protected:
    bool eventFilter(QObject *o, QEvent *e) override;

private:
    Input() = default;
    int _resentFrom = 0;
};
