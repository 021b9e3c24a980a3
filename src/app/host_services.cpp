/*
 * Passes window, display and channel calls on to the host context that attach() stores. Where the
 * context lacks the part a call needs, setters do nothing and getters return an empty or false
 * value.
 */
#include "host_services.h"

Host &Host::get()
{
    static Host *h = new Host;
    return *h;
}

Host *Host::create(QQmlEngine *, QJSEngine *)
{
    // The object is a static shared with C++ callers, so the QML engine must not delete it.
    QJSEngine::setObjectOwnership(&get(), QJSEngine::CppOwnership);
    return &get();
}

void Host::attach(const QzHostContext &ctx)
{
    _ctx = ctx;
}

void Host::setTitle(const QString &t)
{
    if (_ctx.windowManager)
        _ctx.windowManager->setTitle(t);
}

QString Host::title() const
{
    return _ctx.windowManager ? _ctx.windowManager->title() : QString();
}

bool Host::isFullScreen() const
{
    return _ctx.windowManager && _ctx.windowManager->isFullScreen();
}

void Host::setFullScreen(bool on)
{
    // Asking for the state the window is already in emits no signal.
    if (!_ctx.windowManager || on == isFullScreen())
        return;
    _ctx.windowManager->setFullScreen(on);
    emit fullScreenChanged();
}

void Host::closeWindow()
{
    if (_ctx.windowManager)
        _ctx.windowManager->close();
}

QList<QzDisplay> Host::displays() const
{
    return _ctx.screens ? _ctx.screens->displays() : QList<QzDisplay>{};
}

QVariant Host::channel(const QString &method, const QVariant &args) const
{
    return _ctx.channel ? _ctx.channel->invoke(method, args) : QVariant();
}
