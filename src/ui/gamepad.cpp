#include "ui/gamepad.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QWindow>

#include <SDL2/SDL.h>

Gamepad::Gamepad(QWindow *target, QObject *parent) : QObject(parent), _target(target)
{
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    _sdl = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    connect(&_poll, &QzTimer::timeout, this, &Gamepad::poll);
    connect(&_repeat, &QzTimer::timeout, this, [this] {
        if (_held)
            send(_held, true, true);
        _repeat.start(repeatMs);
    });
    _repeat.setSingleShot(true);
    if (_sdl)
        _poll.start(pollMs);
}

Gamepad::~Gamepad()
{
    if (_sdl)
        SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

int Gamepad::keyFor(int sdlButton)
{
    switch (sdlButton) {
    // A is OK as a remote's Select: activates like Enter, but a text field
    // asks for the on-screen keyboard instead of submitting.
    case SDL_CONTROLLER_BUTTON_A: return Qt::Key_Select;
    case SDL_CONTROLLER_BUTTON_B: return Qt::Key_Escape;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return Qt::Key_Up;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return Qt::Key_Down;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return Qt::Key_Left;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return Qt::Key_Right;
    case SDL_CONTROLLER_BUTTON_START: return Qt::Key_Menu;
    default: return 0;
    }
}

void Gamepad::poll()
{
    SDL_Event ev;
    while (SDL_PollEvent(&ev)) {
        switch (ev.type) {
        case SDL_CONTROLLERDEVICEADDED:
            SDL_GameControllerOpen(ev.cdevice.which);
            break;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            button(ev.cbutton.button, ev.type == SDL_CONTROLLERBUTTONDOWN);
            break;
        default:
            break;
        }
    }
}

void Gamepad::button(int sdlButton, bool down)
{
    const int key = keyFor(sdlButton);
    if (!key)
        return;
    send(key, down, false);
    if (down) {
        _held = key;
        _repeat.start(repeatDelayMs);
    } else if (_held == key) {
        _held = 0;
        _repeat.stop();
    }
}

void Gamepad::send(int key, bool press, bool repeat)
{
    if (!_target)
        return;
    QKeyEvent ev(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(_target, &ev);
}
