#pragma once

#include "platform/platform.h"

#include <QPointer>
#include <QQuickWindow>

#include <memory>

// The host's four plug-ins and its side of the app channel, for one window.
class HostPlugins
{
public:
    explicit HostPlugins(QQuickWindow *window);
    ~HostPlugins();

    // Fills the plug-in members of a context, in registration order:
    // mpv loader, screen retriever, video output, window manager.
    void registerAll(QzHostContext &ctx);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
