#pragma once

#include "plugins/host_plugins.h"

#include <QQuickItem>
#include <QQuickView>

#include <memory>

namespace qztest {

// The real root of the app core in a real window, set up as the host does it.
class AppWindow
{
public:
    AppWindow();
    ~AppWindow();

    // Builds the root view in the still hidden window, as the host does
    // before it shows the window.
    bool load();
    // Loads the root view (unless loaded) and shows the window.
    bool show();
    QQuickView &view() { return _view; }
    QQuickItem *root() const { return _view.rootObject(); }
    // The first item below the root with this objectName, or null.
    QQuickItem *find(const QString &objectName) const;
    // Saves a picture of the window into the shots folder.
    QString shot(const QString &name);

private:
    QQuickView _view;
    HostPlugins _plugins;
    bool _loaded = false;
};

} // namespace qztest
