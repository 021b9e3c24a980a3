// qz-gallery: the common controls in every scheme and language.
//   qz-gallery                 an interactive window
//   qz-gallery --shots DIR     one picture per scheme into DIR, then exit
#include "ui/input.h"
#include "ui/theme.h"

#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickView>
#include <QTimer>

int main(int argc, char **argv)
{
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QString shots;
    const QStringList args = app.arguments();
    if (const int i = args.indexOf(QStringLiteral("--shots")); i > 0 && i + 1 < args.size())
        shots = args.at(i + 1);

    QQuickView view;
    view.setTitle(QStringLiteral("DI Rozuzu – gallery"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    view.setSource(QUrl(QStringLiteral("qrc:/gallery/Gallery.qml")));
    if (view.status() != QQuickView::Ready)
        return 1;
    Input::get().attach(&view);
    // Pictures show the whole page.
    view.resize(1280, shots.isEmpty() ? 720 : 1900);
    view.show();
    if (shots.isEmpty())
        return app.exec();

    // Pictures: the first tile focused, one per scheme.
    QDir().mkpath(shots);
    auto *tile = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("galleryTile"));
    int failures = 0;
    for (const QzScheme &s : qzSchemes()) {
        qzSetScheme(s.id);
        if (tile)
            tile->forceActiveFocus();
        QEventLoop wait;
        QTimer::singleShot(400, &wait, &QEventLoop::quit); // the focus mark's animation
        wait.exec();
        if (!view.grabWindow().save(shots + QStringLiteral("/gallery-%1.png").arg(s.id)))
            ++failures;
    }
    return failures ? 1 : 0;
}
