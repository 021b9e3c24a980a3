#include "app/startup.h"

#include "core/clock.h"
#include "core/diag.h"
#include "core/store.h"

#include <QPointer>

namespace {
Resolver g_resolver;
} // namespace

void setStartupResolver(Resolver r)
{
    g_resolver = std::move(r);
}

Resolver startupResolver()
{
    return g_resolver;
}

QCoro::Task<Decision> decide(std::optional<Profile> profile, Resolver resolver, Store &store)
{
    if (!profile)
        co_return Decision{Decision::Login, std::nullopt};
    if (!store.password(*profile)) {
        // Its sealed password no longer opens (the key is lost): the sign-in
        // screen asks for it again when the profile is chosen.
        Diag::add(QStringLiteral("start profile needs its password again"));
        co_return Decision{Decision::Login, std::nullopt};
    }
    if (profile->op.isEmpty() || !resolver)
        co_return Decision{Decision::Home, profile};

    const auto resolved = co_await qz::withTimeout(resolver(profile->op), 8000);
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

SplashState::SplashState(QObject *parent) : QObject(parent) {}

QString SplashState::brandName() const
{
    return Store::get().brandName();
}

QString SplashState::brandLogo() const
{
    return Store::get().brandLogo();
}

void SplashState::start()
{
    if (_started)
        return;
    _started = true;
    run();
}

QCoro::Task<> SplashState::run()
{
    // The wait and the decision run at once; the later of the two ends the splash.
    struct Progress {
        bool waited = false;
        std::optional<Decision> decision;
    };
    auto progress = std::make_shared<Progress>();
    QPointer<SplashState> self(this);
    auto finishIfReady = [self, progress] {
        if (!self || !progress->waited || !progress->decision)
            return;
        const Decision &d = *progress->decision;
        QVariantMap p;
        if (d.profile) {
            p.insert(QStringLiteral("name"), d.profile->name);
            p.insert(QStringLiteral("server"), d.profile->server);
            p.insert(QStringLiteral("user"), d.profile->user);
            p.insert(QStringLiteral("op"), d.profile->op);
        }
        const QString screen = d.screen == Decision::Home ? QStringLiteral("home") : QStringLiteral("login");
        Diag::add(QStringLiteral("app screen ") + screen);
        emit self->decided(screen, p);
    };
    Clock::get().schedule(minimumMs, this, [progress, finishIfReady] {
        progress->waited = true;
        finishIfReady();
    });
    Store &store = Store::get();
    progress->decision = co_await decide(store.active(), startupResolver(), store);
    finishIfReady();
}
