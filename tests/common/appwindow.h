#pragma once

#include "plugins/host_plugins.h"

#include <QQuickItem>
#include <QQuickView>

#include <memory>

namespace qz {
class Services;
}

namespace qztest {

// The real root of the app core in a real window, set up as the host does it,
// on the given services (a test's own).
class AppWindow
{
public:
    explicit AppWindow(qz::Services &services);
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
    // The objectName of the item with the keyboard focus, or where an unnamed
    // one sits ("QQuickText in qzLogin"); "" when none has it.
    QString focused() const;
    // Saves a picture of the window into the shots folder.
    QString shot(const QString &name);

private:
    qz::Services &_services;
    QQuickView _view;
    HostPlugins _plugins;
    bool _loaded = false;
};

} // namespace qztest
