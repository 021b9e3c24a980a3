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
    view.requestActivate();
    if (shots.isEmpty())
        return app.exec();

    // Pictures: the first tile focused, one per scheme. Focus shows only in
    // the active window, so the pictures wait for it (a few seconds at most).
    auto wait = [](int ms) {
        QEventLoop loop;
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        loop.exec();
    };
    for (int waited = 0; !view.isActive() && waited < 5000; waited += 50)
        wait(50);
    QDir().mkpath(shots);
    auto *tile = view.rootObject()->findChild<QQuickItem *>(QStringLiteral("galleryTile"));
    int failures = 0;
    for (const QzScheme &s : qzSchemes()) {
        qzSetScheme(s.id);
        if (tile)
            tile->forceActiveFocus();
        if (!tile || !tile->hasActiveFocus())
            ++failures;
        // The focus mark fades in; slow software drawing may need more frames than its 120 ms.
        auto *mark = tile ? tile->findChild<QQuickItem *>(QStringLiteral("focusMark")) : nullptr;
        for (int waited = 0; mark && mark->property("level").toReal() < 1 && waited < 3000; waited += 50)
            wait(50);
        wait(100);
        if (!view.grabWindow().save(shots + QStringLiteral("/gallery-%1.png").arg(s.id)))
            ++failures;
    }
    return failures ? 1 : 0;
}
