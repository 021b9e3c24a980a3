#include "features/player/player_router.h"

#include "core/diag.h"
#include "core/services.h"
#include "playback/engine.h"
#include "ui/navigator.h"

#include <QCoreApplication>

PlayerRouter::PlayerRouter(qz::Services &services, QObject *parent)
    : QObject(parent)
    , _nav(services.get<Navigator>())
{
}

PlayerRouter &PlayerRouter::get()
{
    return qz::Services::current().get<PlayerRouter>();
}

QCoro::Task<std::optional<PlayResult>> PlayerRouter::showPlayer(PlayRequest request, qz::StopToken caller)
{
    // A screen that went while it asked opens nothing.
    if (caller.stopped())
        co_return std::nullopt;
    const bool live = !request.channels.isEmpty();
    const QString id = live ? tvScreen : vodScreen;
    if (live && _liveOpen) {
        Diag::add(QStringLiteral("win play refused: a live player is open"));
        co_return std::nullopt;
    }
    if (_nav.viewOf(id).isEmpty()) {
        Diag::add(QStringLiteral("win play refused: no ") + id);
        co_return std::nullopt;
    }
    // Set before the screen is pushed, cleared when it completes, whatever
    // the outcome (also when the wait ends early).
    struct LiveFlag {
        bool *flag;
        explicit LiveFlag(bool *f) : flag(f)
        {
            if (flag)
                *flag = true;
        }
        ~LiveFlag()
        {
            if (flag)
                *flag = false;
        }
    } const flag(live ? &_liveOpen : nullptr);
    emit opening(request);
    const std::optional<QVariant> closed =
        co_await _nav.open(id, {{QStringLiteral("request"), QVariant::fromValue(request)}});
    if (!live || !closed || !closed->canConvert<PlayResult>())
        co_return std::nullopt;
    co_return closed->value<PlayResult>();
}

void PlayerRouter::prepareEngine(MpvEngine &engine) const
{
    for (auto it = _engineOptions.constBegin(); it != _engineOptions.constEnd(); ++it)
        engine.setProp(it.key(), it.value());
}

void PlayerRouter::exitApp(int code)
{
    if (_exit) {
        _exit(code);
        return;
    }
    // The host's event loop ends and the host returns this code.
    QCoreApplication::exit(code);
}
