/*
 * Carries button changes from a polling thread to the target window as key events. The Reader
 * thread loads SDL2, opens pads as they appear and queues each change to the Gamepad's own thread.
 * There button() maps it to a key, sends it and arms or stops the repeat timer, so the held key
 * and the timer need no lock.
 */
#include "ui/gamepad.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLibrary>
#include <QWindow>

#include <SDL2/SDL.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

// SDL2's functions that the reader calls, looked up when it starts.
struct SdlApi {
    decltype(&::SDL_SetHint) setHint = nullptr;
    decltype(&::SDL_InitSubSystem) initSubSystem = nullptr;
    decltype(&::SDL_QuitSubSystem) quitSubSystem = nullptr;
    decltype(&::SDL_PollEvent) pollEvent = nullptr;
    decltype(&::SDL_GameControllerOpen) controllerOpen = nullptr;

    // True only when every function resolved, so run() calls them without null checks.
    bool load(QLibrary &lib)
    {
#ifdef Q_OS_WIN
        lib.setFileName(QStringLiteral("SDL2"));
#else
        // On Linux this name and version give libSDL2-2.0.so.0, the runtime library, so the
        // development package isn't needed.
        lib.setFileNameAndVersion(QStringLiteral("SDL2-2.0"), 0);
#endif
        if (!lib.load())
            return false;
        setHint = reinterpret_cast<decltype(setHint)>(lib.resolve("SDL_SetHint"));
        initSubSystem = reinterpret_cast<decltype(initSubSystem)>(lib.resolve("SDL_InitSubSystem"));
        quitSubSystem = reinterpret_cast<decltype(quitSubSystem)>(lib.resolve("SDL_QuitSubSystem"));
        pollEvent = reinterpret_cast<decltype(pollEvent)>(lib.resolve("SDL_PollEvent"));
        controllerOpen = reinterpret_cast<decltype(controllerOpen)>(lib.resolve("SDL_GameControllerOpen"));
        return setHint && initSubSystem && quitSubSystem && pollEvent && controllerOpen;
    }
};

// SDL wants its events polled on the thread that started it: this thread
// starts it, polls every pollMs and posts button changes to the Gamepad.
struct Gamepad::Reader {
    std::mutex lock;
    std::condition_variable wake;
    bool stop = false;
    // Atomic because available() reads it from another thread without taking the lock.
    std::atomic<bool> up{false};
    std::thread thread; // last: it starts once the rest is there

    explicit Reader(Gamepad *pad) : thread([this, pad] { run(pad); }) {}
    // The flag is set under the lock, so the waiting thread can't miss it between testing it and
    // going to sleep. The join keeps the members alive until run() has returned.
    ~Reader()
    {
        {
            std::lock_guard g(lock);
            stop = true;
        }
        wake.notify_all();
        thread.join();
    }

    void run(Gamepad *pad)
    {
        QLibrary lib;
        SdlApi sdl;
        if (!sdl.load(lib))
            return;
        // Hints go before the init, which reads them. The first leaves SIGINT and SIGTERM to the
        // application; the second lets pads report although no SDL window has the focus.
        sdl.setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        sdl.setHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        if (sdl.initSubSystem(SDL_INIT_GAMECONTROLLER) != 0)
            return;
        up = true;
        std::unique_lock g(lock);
        while (!stop) {
            g.unlock();
            SDL_Event ev;
            while (sdl.pollEvent(&ev)) {
                switch (ev.type) {
                // Pads already plugged in at the start are announced this way too. SDL reports
                // buttons only for controllers that have been opened.
                case SDL_CONTROLLERDEVICEADDED:
                    sdl.controllerOpen(ev.cdevice.which);
                    break;
                case SDL_CONTROLLERBUTTONDOWN:
                case SDL_CONTROLLERBUTTONUP: {
                    const int button = ev.cbutton.button;
                    const bool down = ev.type == SDL_CONTROLLERBUTTONDOWN;
                    // Dropped by Qt if the Gamepad is gone by then.
                    QMetaObject::invokeMethod(pad, [pad, button, down] { pad->button(button, down); },
                                              Qt::QueuedConnection);
                    break;
                }
                default:
                    break;
                }
            }
            g.lock();
            // The pause between polls: up to 16 ms, cut short when the destructor sets stop.
            wake.wait_for(g, std::chrono::milliseconds(pollMs), [this] { return stop; });
        }
        g.unlock();
        sdl.quitSubSystem(SDL_INIT_GAMECONTROLLER);
        up = false;
    }
};

Gamepad::Gamepad(QWindow *target, QObject *parent) : QObject(parent), _target(target)
{
    // Single-shot, so that the first delay can differ from the rest: a button pressed at 0 ms
    // repeats at about 400, 480 and 560 ms.
    connect(&_repeat, &QzTimer::timeout, this, [this] {
        if (_held)
            send(_held, true, true);
        _repeat.start(repeatMs);
    });
    _repeat.setSingleShot(true);
}

Gamepad::~Gamepad() = default;

void Gamepad::start()
{
    if (!_reader)
        _reader = std::make_unique<Reader>(this);
}

bool Gamepad::available() const
{
    // Still false just after start(), until the thread has initialised SDL2, and stays false if
    // that fails.
    return _reader && _reader->up;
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

// The last button pressed owns the repeat. With Right held, pressing Down makes Down repeat;
// letting go of Right then sends its release but leaves Down repeating, as _held no longer
// matches.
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

// Delivery is synchronous, so the event can live on the stack and the window has handled it on
// return. Repeats are further presses marked as auto-repeat, with no release between them. Once
// the window is destroyed, keys are dropped.
void Gamepad::send(int key, bool press, bool repeat)
{
    if (!_target)
        return;
    QKeyEvent ev(press ? QEvent::KeyPress : QEvent::KeyRelease, key, Qt::NoModifier, QString(), repeat);
    QCoreApplication::sendEvent(_target, &ev);
}
