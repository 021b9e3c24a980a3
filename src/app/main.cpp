#include "app/main.h"

#include "app/log_wiring.h"
#include "app/screens.h"
#include "app/startup.h"
#include "core/config.h"
#include "core/diag.h"
#include "core/diag_writer.h"
#include "core/i18n.h"
#include "core/memory.h"
#include "core/qzhttp.h"
#include "core/services.h"
#include "core/store.h"
#include "features/logos/logo_image.h"
#include "features/logos/logos.h"
#include "features/home/home_nav.h"
#include "features/logos/posters.h"
#include "features/parental/pin.h"
#include "features/updater/updater.h"
#include "platform/host_services.h"
#include "playback/mpv_api.h"
#include "provider/xtream_client.h"
#include "ui/gamepad.h"
#include "ui/input.h"
#include "ui/navigator.h"
#include "ui/controls.h"
#include "ui/theme.h"

#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QQmlEngine>
#include <QQmlError>
#include <QRegularExpression>
#include <QQuickStyle>
#include <QQuickView>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>

#include <clocale>

namespace qz {

namespace {

// How long after the first frame the libraries that no first frame needs
// start loading: the splash is still then, so a hitch would not show.
constexpr int kLateStartMs = 1000;

// libmpv is loaded in the background before the first player asks for it,
// and the game-pads start on their own thread (SDL2 is loaded there).
void startAfterFirstFrame(QQuickWindow *window, Gamepad *pad)
{
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(
        window, &QQuickWindow::frameSwapped, pad,
        [once, pad] {
            QObject::disconnect(*once);
            QTimer::singleShot(kLateStartMs, pad, [pad] {
                MpvApi::preload();
                pad->start();
            });
        },
        Qt::QueuedConnection);
}

} // namespace

QUrl rootUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Qz/QZApp.qml"));
}

bool isHandledFailure(const QQmlError &e)
{
    // Pictures by address (channel logos, posters, the brand logo) come from
    // outside and may not load; the views then show a stand-in or nothing,
    // which is their normal path. Pictures of the app's own (qrc, files)
    // that do not load stay errors.
    static const QRegularExpression remotePicture(
        QStringLiteral("^QML [^:]+: (Error transferring|Error decoding:) https?://"));
    // Logos and posters drawn through the app's own picture providers come
    // from outside too; a provider answers "no picture" when one is missing
    // or broken, and the view shows its stand-in.
    static const QRegularExpression providedPicture(QStringLiteral("^QML [^:]+: no picture$"));
    return remotePicture.match(e.description()).hasMatch() || providedPicture.match(e.description()).hasMatch();
}

// The order matters: nothing may open a connection before the HTTP factory is
// in place, libmpv refuses to start under a non-C numeric locale, the lock
// and the log need the store (PINs; device id, decoder migration), and the
// texts and colours must be chosen before the first view is built.
bool prepareCore(QzHostContext *ctx, Services &services)
{
    if (!ctx || !ctx->engine || !ctx->window)
        return false;
    keepMemoryReturnable();
    Services::install(&services);
    Host::get().attach(*ctx);

    // Images by address go through the same factory as every other request.
    ctx->engine->setNetworkAccessManagerFactory(QzHttp::qmlFactory());
    ctx->engine->addImportPath(QStringLiteral("qrc:/qt/qml"));

    // libmpv refuses to run with a non-C numeric locale; the host's loader
    // opens it after the first frame.
    std::setlocale(LC_NUMERIC, "C");

    Host::get().setTitle(QStringLiteral("DI Rozuzu"));

    // Tests hand in services with a store of their own.
    if (!services.hasStore()) {
        const QString dir = services.config().configDir;
        QDir().mkpath(dir);
        services.setStore(std::make_unique<Store>(dir + QStringLiteral("/prefs.json"))).init();
    }
    Store &store = services.store();

    // The start-up decision re-resolves operator codes through the directory;
    // a panel PIN from a sign-in answer goes to the store.
    services.get<StartupResolver>().resolve = XtreamClient::resolver();
    XtreamClient::setDefaultPinSink([&store](QString account, QString pin) { return store.setPanelPin(account, pin); });
    registerScreens(services.get<Navigator>());

    // The home screen starts the automatic update check a while after it
    // opened. The check belongs to the screen at the bottom of the stack
    // (the home screen); its messages go to the screen the user is on.
    services.get<HomeNav>().setUpdateCheck([&services, window = QPointer<QQuickWindow>(ctx->window)] {
        UpdateScreen screen;
        screen.key = services.get<Navigator>().keys().value(0);
        if (screen.key == 0)
            return;
        screen.messages = [window]() -> QzMessages * {
            return window ? QzMessages::of(window->activeFocusItem()) : nullptr;
        };
        services.get<Updater>().autoCheck(screen);
    });

    // The parental lock and the channel logos of this run (tests may have
    // given their own); logos are drawn by their own image provider, decoded
    // off this thread.
    services.get<Pin>();
    ctx->engine->addImageProvider(QLatin1String(Logos::imageProvider),
                                  new LogoImageProvider(services.get<Logos>().reader()));
    ctx->engine->addImageProvider(QLatin1String(Posters::imageProvider),
                                  new LogoImageProvider(services.get<Posters>().reader(),
                                                        LogoImageProvider::Shape::RoundedCover));

    // The log reaches the file writer, the uploader and the store only
    // through what it is handed here. Opening it writes its first line before
    // this returns; the uploads and the decoder migration complete on the
    // event loop.
    wireLog();
    Diag::init();
    // One heap, unless a host let threads allocate before it set that up.
    Diag::add(QStringLiteral("memory: %1 heaps").arg(heapCount()));

    // Errors the toolkit reports are logged; it keeps printing them itself.
    QObject::connect(ctx->engine, &QQmlEngine::warnings, ctx->engine, [](const QList<QQmlError> &errors) {
        for (const auto &e : errors) {
            if (!isHandledFailure(e))
                Diag::add(QStringLiteral("ERR ") + e.toString());
        }
    });

    services.texts().setLang(store.lang());
    // The standard controls are drawn in the scheme's dark theme; the style
    // must be chosen before the first control is loaded.
    qzSetScheme(store.scheme());
    if (QQuickStyle::name().isEmpty())
        QQuickStyle::setStyle(QStringLiteral("Material"));

    // Remote keys and game-pads speak the keyboard's language.
    Input::get().attach(ctx->window);
    startAfterFirstFrame(ctx->window, new Gamepad(ctx->window, ctx->window));
    return true;
}

} // namespace qz

bool qz_app_main(QzHostContext *ctx)
{
    // A crash still leaves the last lines of the log in its file.
    DiagFileWriter::installCrashHandlers();
    // The services outlive the window and its engine: they go with the application.
    auto *services = new qz::Services(QCoreApplication::instance());
    if (!qz::prepareCore(ctx, *services))
        return false;
    auto *view = qobject_cast<QQuickView *>(ctx->window);
    if (!view)
        return false;
    view->setSource(qz::rootUrl());
    return view->status() == QQuickView::Ready && view->rootObject();
}
