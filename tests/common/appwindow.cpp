#include "appwindow.h"

#include "app/main.h"
#include "platform/host_services.h"
#include "items.h"
#include "testenv.h"

#include <QImage>
#include <QTest>

namespace qztest {

AppWindow::AppWindow(qz::Services &services) : _services(services), _plugins(&_view)
{
    _view.setResizeMode(QQuickView::SizeRootObjectToView);
    _view.setGeometry(10, 10, 1280, 720);
}

AppWindow::~AppWindow()
{
    // The plug-ins the host lent go with this window.
    Host::get().attach(QzHostContext{});
}

bool AppWindow::load()
{
    if (_loaded)
        return true;
    QzHostContext ctx;
    ctx.window = &_view;
    ctx.engine = _view.engine();
    _plugins.registerAll(ctx);
    if (!qz::prepareCore(&ctx, _services))
        return false;
    _view.setSource(qz::rootUrl());
    _loaded = _view.status() == QQuickView::Ready;
    return _loaded;
}

bool AppWindow::show()
{
    if (!load())
        return false;
    _view.show();
    _view.requestActivate();
    if (!QTest::qWaitForWindowExposed(&_view))
        return false;
    // The splash counts its time from its first frame on screen: wait for it,
    // so a test's clock runs from there.
    return QTest::qWaitFor([this] {
        QQuickItem *splash = find(QStringLiteral("splashView"));
        return !splash || splash->opacity() > 0;
    });
}

QQuickItem *AppWindow::find(const QString &objectName) const
{
    return findItem(_view.contentItem(), objectName);
}

QString AppWindow::focused() const
{
    return describeFocus(_view.activeFocusItem());
}

QString AppWindow::shot(const QString &name)
{
    const QString file = shotsDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    _view.grabWindow().save(file);
    return file;
}

} // namespace qztest
