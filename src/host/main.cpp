// qzplayer: opens the main window, starts the app core from data/app.so
// beside the executable, lends it the host's plug-ins and runs the event loop.

#include "platform/platform.h"
#include "platform/process_start.h"
#include "plugins/host_plugins.h"
#ifdef Q_OS_WIN
#include "win/titlebar_theme.h"
#endif

#include <QDir>
#include <QGuiApplication>
#include <QLibrary>
#include <QQmlEngine>
#include <QQuickView>
#include <QScreen>

#include <cstdio>

namespace {

int fail()
{
    std::fputs("Failed to create view controller.\n", stderr);
    return 1;
}

} // namespace

int main(int argc, char **argv)
{
    // Before any thread: the display connection, the renderer and the QML
    // engine start theirs in the next lines.
    qzPrepareProcess();
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("qzplayer"));
    QGuiApplication::setApplicationDisplayName(QStringLiteral("DI Rozuzu"));

    QStringList args = QGuiApplication::arguments();
    if (!args.isEmpty())
        args.removeFirst();

    // The main window: hidden until the core has drawn into it.
    QQuickView view;
    view.setTitle(QStringLiteral("DI Rozuzu"));
    view.setResizeMode(QQuickView::SizeRootObjectToView);
    view.setColor(Qt::black);
    view.setGeometry(10, 10, 1280, 720);

    HostPlugins plugins(&view);
    QzHostContext ctx;
    ctx.window = &view;
    ctx.engine = view.engine();
    ctx.args = args;
    plugins.registerAll(ctx);

    QString core = qEnvironmentVariable("QZ_APP_CORE");
    if (core.isEmpty())
        core = QDir(QGuiApplication::applicationDirPath()).filePath(QStringLiteral("data/app.so"));
    QLibrary lib(core);
    auto entry = reinterpret_cast<QzAppMainFn>(lib.resolve("qz_app_main"));
    if (!entry) {
        std::fprintf(stderr, "%s\n", qPrintable(lib.errorString()));
        return fail();
    }
    if (!entry(&ctx))
        return fail();

#ifdef Q_OS_WIN
    qz::win::watchTitleBarTheme(reinterpret_cast<void *>(view.winId()));
#endif

    // The root is loaded and laid out: the first frame the window shows has content.
    view.show();
    view.requestActivate();

    app.exec();
    return 0;
}
