/*
 * Implements the services one window lends the app core, on top of Qt and libmpv. registerAll()
 * writes their addresses into the context and the core calls them through the interfaces from then
 * on. The context borrows plain pointers, so this object has to outlive the core's use of them;
 * the mpv loader alone belongs to the process instead of the window. The loader guards its state
 * with a lock because its calls may come from different threads, while the others have none.
 */
#include "host_plugins.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLibrary>
#include <QScreen>
#include <QSGRendererInterface>
#include <QStandardPaths>

#include <mutex>

namespace {

class WindowManager : public QzWindowManager
{
public:
    explicit WindowManager(QQuickWindow *w) : _w(w) {}
    void setTitle(const QString &t) override
    {
        if (_w)
            _w->setTitle(t);
    }
    QString title() const override { return _w ? _w->title() : QString(); }
    void setFullScreen(bool on) override
    {
        if (!_w)
            return;
        if (on) {
            // A repeated request for full screen keeps the state remembered by the first one.
            // Maximized, then on, then on again still remembers Maximized; storing FullScreen here
            // would bring the window back at normal size.
            _normal = _w->visibility() == QWindow::FullScreen ? _normal : _w->visibility();
            _w->showFullScreen();
        } else if (_w->visibility() == QWindow::FullScreen) {
            // Any remembered state other than Maximized, Hidden included, comes back as a normal
            // window.
            _normal == QWindow::Maximized ? _w->showMaximized() : _w->showNormal();
        }
    }
    bool isFullScreen() const override { return _w && _w->visibility() == QWindow::FullScreen; }
    void close() override
    {
        if (_w)
            _w->close();
    }

private:
    // Turns null when the window is destroyed, so later calls do nothing or answer empty or false.
    QPointer<QQuickWindow> _w;
    QWindow::Visibility _normal = QWindow::Windowed;
};

class ScreenRetriever : public QzScreenRetriever
{
public:
    QList<QzDisplay> displays() const override
    {
        QList<QzDisplay> out;
        const QScreen *primary = QGuiApplication::primaryScreen();
        for (QScreen *s : QGuiApplication::screens())
            out << QzDisplay{s->name(), s->geometry(), s->availableGeometry(), s->devicePixelRatio(), s == primary};
        return out;
    }
};

class MpvLoader : public QzMpvLoader
{
public:
    bool load() override
    {
        // Held for the whole attempt: a second caller waits, then finds the library loaded. A
        // failed attempt is not remembered, so the next call tries the names again.
        std::lock_guard g(_lock);
        if (_loaded)
            return true;
        // The build with video output, opened the first time a player needs it.
        for (const char *name : {"mpv", "libmpv.so.2", "libmpv.so.1"}) {
            // QLibrary adds the platform's prefix and suffix to the bare "mpv"; the versioned
            // names serve Linux systems that have no plain libmpv.so.
            _lib.setFileName(QString::fromLatin1(name));
            if (_lib.load()) {
                using ApiVersion = unsigned long (*)();
                if (auto fn = reinterpret_cast<ApiVersion>(_lib.resolve("mpv_client_api_version"))) {
                    // The major number sits above the low 16 bits: 0x20001 gives "libmpv 2.1".
                    // Without this function the library still counts as loaded and the version
                    // stays empty.
                    const unsigned long v = fn();
                    _version = QStringLiteral("libmpv %1.%2").arg(v >> 16).arg(v & 0xffff);
                }
                _loaded = true;
                break;
            }
        }
        return _loaded;
    }
    QString version() const override
    {
        std::lock_guard g(_lock);
        return _version;
    }
    void *resolve(const char *symbol) override
    {
        std::lock_guard g(_lock);
        // QLibrary::resolve() would try to load the library by itself, so the flag leaves loading
        // to load() alone.
        return _loaded ? reinterpret_cast<void *>(_lib.resolve(symbol)) : nullptr;
    }

private:
    mutable std::mutex _lock;
    QLibrary _lib;
    bool _loaded = false;
    QString _version;
};

class VideoOutput : public QzVideoOutput
{
public:
    bool available() const override
    {
        return QQuickWindow::graphicsApi() == QSGRendererInterface::OpenGL;
    }
};

// "logDir" gives a per-user data folder so the diagnostic log has a file;
// "memInfo" a one-line summary of the process's memory. "exitInfo" and "exit"
// are not answered: the core's own fallbacks apply.
class AppChannel : public QzAppChannel
{
public:
    QVariant invoke(const QString &method, const QVariant &) override
    {
        if (method == QLatin1String("logDir")) {
            // The variable replaces the whole path; no subfolder is added to it.
            QString dir = qEnvironmentVariable("QZ_DATA_DIR");
            if (dir.isEmpty())
                dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                      + QStringLiteral("/dirozuzu");
            QDir().mkpath(dir);
            return dir;
        }
        if (method == QLatin1String("memInfo")) {
            QFile f(QStringLiteral("/proc/self/status"));
            // Where /proc does not exist the answer is invalid, the same as for an unknown method.
            if (!f.open(QIODevice::ReadOnly))
                return {};
            QStringList parts;
            for (const QByteArray &line : f.readAll().split('\n')) {
                // simplified() turns the tab and padding into single spaces, as in "VmRSS: 5120
                // kB".
                if (line.startsWith("VmRSS:") || line.startsWith("VmHWM:") || line.startsWith("VmSize:"))
                    parts << QString::fromLatin1(line.simplified());
            }
            return parts.join(QStringLiteral(", "));
        }
        return {};
    }
};

// One loader for the process, never destroyed: libmpv stays loaded until the
// process ends, and the core may still be loading it in the background when a
// window and its plug-ins go.
MpvLoader *mpvLoader()
{
    static auto *loader = new MpvLoader;
    return loader;
}

} // namespace

struct HostPlugins::Impl {
    ScreenRetriever screens;
    VideoOutput video;
    WindowManager wm;
    AppChannel channel;
    explicit Impl(QQuickWindow *w) : wm(w) {}
};

HostPlugins::HostPlugins(QQuickWindow *window) : d(std::make_unique<Impl>(window)) {}
// Defined here because unique_ptr can only delete Impl where its type is complete.
HostPlugins::~HostPlugins() = default;

void HostPlugins::registerAll(QzHostContext &ctx)
{
    ctx.mpvLoader = mpvLoader();
    ctx.screens = &d->screens;
    ctx.videoOutput = &d->video;
    ctx.windowManager = &d->wm;
    ctx.channel = &d->channel;
}
