#include "ui/shell.h"

#include "core/i18n.h"
#include "ui/theme.h"

QZApp &QZApp::get()
{
    static QZApp *a = new QZApp;
    return *a;
}

QZApp *QZApp::create(QQmlEngine *, QJSEngine *)
{
    QJSEngine::setObjectOwnership(&get(), QJSEngine::CppOwnership);
    return &get();
}

void QZApp::restart()
{
    ++_generation;
    emit generationChanged();
}

void QZApp::refresh()
{
    // Screens stay; every binding on the colours and the texts reads them again.
    emit Theme::get().changed();
    emit I18n::get().langChanged();
    emit refreshed();
}
