/*
 * Gives QML one root object that passes the generation and restarts through to the navigator, and
 * that refreshes a living screen tree by emitting the change signals of theme and language.
 */
#include "ui/shell.h"

#include "core/i18n.h"
#include "core/services.h"
#include "ui/navigator.h"
#include "ui/theme.h"

QZApp::QZApp(qz::Services &services, QObject *parent) : QObject(parent), _nav(services.get<Navigator>())
{
    // The navigator holds the number; this only forwards its signal.
    connect(&_nav, &Navigator::generationChanged, this, &QZApp::generationChanged);
}

QZApp &QZApp::get()
{
    return qz::Services::current().get<QZApp>();
}

QZApp *QZApp::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&get(), QJSEngine::CppOwnership);
    return &get();
}

int QZApp::generation() const
{
    return _nav.generation();
}

void QZApp::restart()
{
    _nav.restart();
}

void QZApp::refresh()
{
    // Screens stay; every binding on the colours and the texts reads them again.
    emit Theme::get().changed();
    emit I18n::get().langChanged();
    emit refreshed();
}
