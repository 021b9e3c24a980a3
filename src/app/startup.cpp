#include "app/startup.h"

#include "app/screens.h"
#include "core/clock.h"
#include "core/diag.h"
#include "core/services.h"
#include "core/store.h"
#include "features/signin/screens.h"
#include "ui/navigator.h"

#include <QPointer>

QCoro::Task<Decision> decide(std::optional<Profile> profile, Resolver resolver, Store &store, qz::StopToken owner)
{
    if (!profile)
        co_return Decision{Decision::Login, std::nullopt};
    const std::optional<QString> pass = store.password(*profile);
    if (!pass) {
        // Its sealed password no longer opens (the key is lost): the sign-in
        // screen asks for it again when the profile is chosen.
        Diag::add(QStringLiteral("start profile needs its password again"));
        co_return Decision{Decision::Login, std::nullopt};
    }
    // The home screen signs in with it: opened here, once, and handed on.
    profile->pass = *pass;
    if (profile->op.isEmpty() || !resolver)
        co_return Decision{Decision::Home, profile};

    const QString code = profile->op;
    const auto resolved = co_await qz::withTimeout(
        SplashState::decisionMs, [&](qz::StopToken stop) { return resolver(code, stop); }, owner);
    if (!resolved || !resolved->has_value() || (*resolved)->isEmpty())
        co_return Decision{Decision::Home, profile};

    const QString server = normalizeServer(**resolved);
    if (server == normalizeServer(profile->server))
        co_return Decision{Decision::Home, profile};

    const Profile moved = profile->withServer(server);
    co_await store.removeProfile(*profile);
    co_await store.saveProfile(moved);
    Diag::add(QStringLiteral("start server moved ") + moved.server);
    co_return Decision{Decision::Home, moved};
}

SplashState::SplashState(QObject *parent) : SplashState(qz::Services::current(), parent) {}

SplashState::SplashState(qz::Services &services, QObject *parent) : QObject(parent), _services(services) {}

QString SplashState::brandName() const
{
    return _services.store().brandName();
}

QString SplashState::brandLogo() const
{
    return _services.store().brandLogo();
}

void SplashState::start()
{
    if (_started)
        return;
    _started = true;
    disconnect(_frame);
    emit shown();
    run();
}

void SplashState::startWhenShown(QQuickItem *item)
{
    if (!item) {
        start();
        return;
    }
    // The splash is built before the host shows its window; the user sees it
    // from the first frame the window presents.
    watch(item->window());
    connect(item, &QQuickItem::windowChanged, this, &SplashState::watch);
}

void SplashState::watch(QQuickWindow *window)
{
    disconnect(_frame);
    if (!window || _started)
        return;
    // A window on screen already (a restart) shows the splash with its next frame.
    if (window->isVisible() && window->isExposed()) {
        start();
        return;
    }
    // Frames may be presented on the render thread: the start is queued to this one.
    _frame = connect(
        window, &QQuickWindow::frameSwapped, this,
        [this, w = QPointer<QQuickWindow>(window)] {
            if (w && w->isVisible())
                start();
        },
        Qt::QueuedConnection);
    window->update();
}

qz::Job<> SplashState::minimumWait()
{
    co_await _services.clock().sleep(minimumMs);
}

qz::Job<> SplashState::run()
{
    // The wait and the decision run at once; the later of the two ends the splash.
    qz::Job<> waited = minimumWait();
    Store &store = _services.store();
    const Resolver resolver = _services.get<StartupResolver>().resolve;
    const Decision d = co_await decide(store.active(), resolver, store, tasks().token());
    co_await std::move(waited);

    const bool home = d.screen == Decision::Home && d.profile;
    Diag::add(QStringLiteral("app screen ") + (home ? QStringLiteral("home") : QStringLiteral("login")));
    if (home) {
        // The home screen makes the provider client of this profile; the
        // profile travels whole (its password is no property QML can read).
        _services.get<Navigator>().replaceAll(qz::homeScreen, {{QStringLiteral("profile"), QVariant::fromValue(*d.profile)}});
    } else {
        _services.get<Navigator>().replaceAll(signin::loginScreen);
    }
}
