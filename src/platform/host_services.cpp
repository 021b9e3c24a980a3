/*
 * Forwards requests from the core and QML to the plug-ins of the context that attach() stores.
 * Until then, or where a plug-in is null, actions do nothing and queries answer empty, false or
 * invalid.
 */
#include "platform/host_services.h"

#include "core/diag.h"

Host &Host::get()
{
    // Never deleted, so the hooks that capture this object in attach() stay valid until the
    // process ends.
    static Host *h = new Host;
    return *h;
}

Host *Host::create(QQmlEngine *, QJSEngine *)
{
    // Without this the QML engine would own the singleton and delete it when the engine goes,
    // although C++ still uses it.
    QJSEngine::setObjectOwnership(&get(), QJSEngine::CppOwnership);
    return &get();
}

void Host::attach(const QzHostContext &ctx)
{
    _ctx = ctx;
    // The log reaches the host through these; it knows nothing of the host.
    Diag::setHostHooks({
        [this](const QString &method) { return channel(method); },
        [this] {
            QStringList out;
            for (const QzDisplay &s : displays()) {
                // One line per screen, for example "screen: DP-1 1920x1080 @1.5 primary".
                out << QStringLiteral("screen: %1 %2x%3 @%4%5")
                           .arg(s.name)
                           .arg(s.geometry.width())
                           .arg(s.geometry.height())
                           .arg(s.scale)
                           .arg(s.primary ? QStringLiteral(" primary") : QString());
            }
            return out;
        },
    });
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
    // Asking for the present state ends here, so the signal follows only a request that differs
    // from it.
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
