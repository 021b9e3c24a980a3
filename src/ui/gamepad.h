#pragma once

#include "core/clock.h"

#include <QObject>
#include <QPointer>

class QWindow;

// Game-pads through SDL2's game-controller API, turned into the same key
// events as the keyboard and remote: A → OK (Select), B → Back (Escape),
// D-pad → arrows.
// A held button repeats like a held key.
class Gamepad : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 pollMs = 16;
    static constexpr qint64 repeatDelayMs = 400;
    static constexpr qint64 repeatMs = 80;

    explicit Gamepad(QWindow *target, QObject *parent = nullptr);
    ~Gamepad() override;

    bool available() const { return _sdl; }
    // The key an SDL game-controller button stands for, 0 for none.
    static int keyFor(int sdlButton);

    // Feeds a button change as SDL reports it (also used by tests).
    void button(int sdlButton, bool down);

private:
    void poll();
    void send(int key, bool press, bool repeat);

    QPointer<QWindow> _target;
    bool _sdl = false;
    QzTimer _poll;
    QzTimer _repeat;
    int _held = 0;
};
