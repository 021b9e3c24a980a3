/*
 * Opens a player screen through the navigator and suspends the asking coroutine until that screen
 * completes, letting in one live player at a time.
 */
#include "features/player/player_router.h"

#include "core/diag.h"
#include "core/services.h"
#include "ui/navigator.h"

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
    if (caller.stopped())
        co_return std::nullopt;
    const bool live = !request.channels.isEmpty();
    const QString id = live ? tvScreen : vodScreen;
    if (live && _liveOpen)
        co_return std::nullopt;
    if (_nav.viewOf(id).isEmpty()) {
        Diag::add(QStringLiteral("win play refused: no ") + id);
        co_return std::nullopt;
    }
    // Set before opening() is emitted and before the coroutine suspends, so that a live request
    // made meanwhile is turned away above.
    if (live)
        _liveOpen = true;
    emit opening(request);
    std::optional<QVariant> closed;
    try {
        closed = co_await _nav.open(id, {{QStringLiteral("request"), QVariant::fromValue(request)}});
    } catch (...) {
        // Cleared on an exception too; otherwise every later live request would be refused.
        if (live)
            _liveOpen = false;
        throw;
    }
    if (live)
        _liveOpen = false;
    // Whatever a movie screen closes with is dropped; only the live player gives a result.
    if (!live || !closed || !closed->canConvert<PlayResult>())
        co_return std::nullopt;
    co_return closed->value<PlayResult>();
}
