// The reference of bench_startup: a bare Qt Quick Controls window, set up as
// the player's host sets up its window (OpenGL, 1280 × 720 at (10, 10), shown
// once its root is loaded), with a label and a button in the Material style
// the player uses.

#include <QGuiApplication>
#include <QQuickStyle>
#include <QQuickView>

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQuickView view;
    view.setTitle(QStringLiteral("Bare window"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::black);
    view.setGeometry(10, 10, 1280, 720);
    view.setSource(QUrl(QStringLiteral("qrc:/qt/qml/BareWindow/Bare.qml")));
    if (view.status() != QQuickView::Ready)
        return 1;
    view.show();
    return app.exec();
}
