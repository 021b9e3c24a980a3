#include "appwindow.h"

#include "app/main.h"
#include "testenv.h"

#include <QImage>
#include <QTest>

namespace qztest {

AppWindow::AppWindow() : _plugins(&_view)
{
    _view.setResizeMode(QQuickView::SizeRootObjectToView);
    _view.setGeometry(10, 10, 1280, 720);
}

AppWindow::~AppWindow() = default;

bool AppWindow::load()
{
    if (_loaded)
        return true;
    QzHostContext ctx;
    ctx.window = &_view;
    ctx.engine = _view.engine();
    _plugins.registerAll(ctx);
    if (!qz::prepareCore(&ctx))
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

static QQuickItem *findItem(QQuickItem *it, const QString &name)
{
    if (!it)
        return nullptr;
    if (it->objectName() == name)
        return it;
    for (QQuickItem *c : it->childItems()) {
        if (QQuickItem *f = findItem(c, name))
            return f;
    }
    return nullptr;
}

QQuickItem *AppWindow::find(const QString &objectName) const
{
    return findItem(_view.contentItem(), objectName);
}

QString AppWindow::shot(const QString &name)
{
    const QString file = shotsDir() + QLatin1Char('/') + name + QStringLiteral(".png");
    _view.grabWindow().save(file);
    return file;
}

} // namespace qztest
