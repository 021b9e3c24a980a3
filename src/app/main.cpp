#include "app/main.h"

#include "provider/xtream_client.h"
#include "core/config.h"
#include "core/diag.h"
#include "ui/gamepad.h"
#include "platform/host_services.h"
#include "core/i18n.h"
#include "core/memory.h"
#include "ui/input.h"
#include "app/startup.h"
#include "ui/shell.h"
#include "core/qzhttp.h"
#include "core/store.h"
#include "ui/theme.h"

#include <QDir>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QQuickView>
#include <QQuickWindow>
#include <QUrl>

#include <clocale>

namespace qz {

QUrl rootUrl()
{
    return QUrl(QStringLiteral("qrc:/qt/qml/Qz/QZApp.qml"));
}

bool prepareCore(QzHostContext *ctx)
{
    if (!ctx || !ctx->engine || !ctx->window)
        return false;
    keepMemoryReturnable();
    Host::get().attach(*ctx);

    // 2. One factory for every HTTP client, images by address included.
    ctx->engine->setNetworkAccessManagerFactory(QzHttp::qmlFactory());
    ctx->engine->addImportPath(QStringLiteral("qrc:/qt/qml"));

    // 3. The playback library (it refuses to run with a non-C numeric locale).
    std::setlocale(LC_NUMERIC, "C");
    if (ctx->mpvLoader)
        ctx->mpvLoader->load();

    // 4. The window manager and the title.
    Host::get().setTitle(QStringLiteral("DI Rozuzu"));

    // 5. The settings store.
    const QString dir = Config::get().configDir;
    QDir().mkpath(dir);
    auto *store = new Store(dir + QStringLiteral("/prefs.json"), ctx->engine);
    store->init();
    Store::setInstance(store);

    // The start-up decision re-resolves operator codes through the directory.
    setStartupResolver(XtreamClient::resolver());
    XtreamClient::setDefaultPinSink([store](QString account, QString pin) { return store->setPanelPin(account, pin); });

    // 6. The diagnostic log: file and start line, device id, decoder migration,
    // the start upload and the upload timer. Its first step runs before this
    // returns; the rest completes on the event loop.
    Diag::init();

    // 7. Errors the toolkit reports are logged; it keeps printing them itself.
    QObject::connect(ctx->engine, &QQmlEngine::warnings, ctx->engine, [](const QList<QQmlError> &errors) {
        for (const auto &e : errors)
            Diag::add(QStringLiteral("ERR ") + e.toString());
    });

    // 8. The language: the stored one, else the system's.
    I18n::get().setLang(store->lang());

    // 9. The colour scheme, and the standard controls drawn in its dark theme
    // (the style must be chosen before the first control is loaded).
    qzSetScheme(store->scheme());
    if (QQuickStyle::name().isEmpty())
        QQuickStyle::setStyle(QStringLiteral("Material"));

    // Remote keys and game-pads speak the keyboard's language.
    Input::get().attach(ctx->window);
    new Gamepad(ctx->window, ctx->window);
    return true;
}

} // namespace qz

bool qz_app_main(QzHostContext *ctx)
{
    if (!qz::prepareCore(ctx))
        return false;
    // 10. Show the root.
    auto *view = qobject_cast<QQuickView *>(ctx->window);
    if (!view)
        return false;
    view->setSource(qz::rootUrl());
    return view->status() == QQuickView::Ready && view->rootObject();
}
