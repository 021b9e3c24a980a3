#pragma once

#include "core/clock.h"

#include <QObject>
#include <QPointer>

#include <memory>

class QWindow;

// Game-pads through SDL2's game-controller API, turned into the same key
// events as the keyboard and remote: A → OK (Select), B → Back (Escape),
// D-pad → arrows.
// A held button repeats like a held key.
//
// SDL2 is not linked: start() opens it on a thread of its own, which watches
// the pads and hands button changes to the UI thread. Nothing of it runs
// before the window shows or on the UI thread.
class Gamepad : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 pollMs = 16;
    static constexpr qint64 repeatDelayMs = 400;
    static constexpr qint64 repeatMs = 80;

    explicit Gamepad(QWindow *target, QObject *parent = nullptr);
    ~Gamepad() override;

    // Loads SDL2 and starts watching game-pads; once.
    void start();
    // SDL2 was found and its game-controller part runs.
    bool available() const;
    // The key an SDL game-controller button stands for, 0 for none.
    static int keyFor(int sdlButton);

    // Feeds a button change as SDL reports it (also used by tests).
    void button(int sdlButton, bool down);

private:
    void send(int key, bool press, bool repeat);

    struct Reader;
    QPointer<QWindow> _target;
    std::unique_ptr<Reader> _reader;
    QzTimer _repeat;
    int _held = 0;
};
