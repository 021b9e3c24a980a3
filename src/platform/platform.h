#pragma once

// The services the host program lends the app core: plain interfaces, so the
// core links nothing of the host and the host nothing of the core. The host
// fills a QzHostContext and calls the core's entry point qz_app_main().

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

class QQuickWindow;
class QQmlEngine;

// Plug-in 4: the window manager.
class QzWindowManager
{
public:
    virtual ~QzWindowManager() = default;
    virtual void setTitle(const QString &title) = 0;
    virtual QString title() const = 0;
    virtual void setFullScreen(bool on) = 0;
    virtual bool isFullScreen() const = 0;
    virtual void close() = 0;
};

// Plug-in 2: the screen retriever.
struct QzDisplay {
    QString name;
    QRect geometry;        // logical pixels
    QRect available;       // without task bars
    double scale = 1.0;    // device pixels per logical pixel
    bool primary = false;
};
class QzScreenRetriever
{
public:
    virtual ~QzScreenRetriever() = default;
    virtual QList<QzDisplay> displays() const = 0;
};

// Plug-in 1: the loader of the playback library. The core calls it when the
// first player needs libmpv, or earlier on a worker thread once the window
// shows: both calls may come from any thread.
class QzMpvLoader
{
public:
    virtual ~QzMpvLoader() = default;
    virtual bool load() = 0;             // true when libmpv is usable
    virtual QString version() const = 0; // e.g. "libmpv 2.1"
    // The address of one of libmpv's functions ("mpv_create"); null before
    // load() succeeded or when it is missing.
    virtual void *resolve(const char *symbol) = 0;
};

// Plug-in 3: the video output (libmpv frames into the scene).
class QzVideoOutput
{
public:
    virtual ~QzVideoOutput() = default;
    virtual bool available() const = 0;  // an OpenGL scene graph is there to draw into
};

// The app channel "qz/app". invoke() returns an invalid QVariant for a method
// the host does not answer; the core then uses its own fallback.
class QzAppChannel
{
public:
    virtual ~QzAppChannel() = default;
    virtual QVariant invoke(const QString &method, const QVariant &args = {}) = 0;
};

struct QzHostContext {
    QQuickWindow *window = nullptr;   // the main window, still hidden
    QQmlEngine *engine = nullptr;     // the engine that draws into it
    QStringList args;                 // the host's arguments (ignored by the core)
    QzMpvLoader *mpvLoader = nullptr;
    QzScreenRetriever *screens = nullptr;
    QzVideoOutput *videoOutput = nullptr;
    QzWindowManager *windowManager = nullptr;
    QzAppChannel *channel = nullptr;
};

// The entry point of the app core, exported by app.so.
extern "C" {
using QzAppMainFn = bool (*)(QzHostContext *ctx);
}
