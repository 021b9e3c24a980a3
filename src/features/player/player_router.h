#pragma once

#include "core/tasks.h"
#include "features/player/play_request.h"

#include <QObject>

#include <QCoroTask>

#include <optional>

namespace qz {
class Services;
}
class Navigator;

// The one way every screen asks to play something (one per services object).
// A request with channels opens the live TV player, at most one at a time; a
// request without opens the movie and episode player. The players are screens
// of the navigator ("player.tv", "player.vod"); their views receive the
// request as the property "request" and close with a PlayResult (live) or
// nothing.
class PlayerRouter : public QObject
{
    Q_OBJECT
public:
    static inline const QString tvScreen = QStringLiteral("player.tv");
    static inline const QString vodScreen = QStringLiteral("player.vod");

    explicit PlayerRouter(qz::Services &services, QObject *parent = nullptr);
    static PlayerRouter &get();

    // Completes with the live player's result, or nothing: when `caller` has
    // stopped (the asking screen is gone) nothing is opened; a live request
    // while a live player is open completes at once with nothing.
    QCoro::Task<std::optional<PlayResult>> showPlayer(PlayRequest request, qz::StopToken caller = {});

    // A live TV player is open (set before it is pushed, cleared when its
    // screen completes).
    bool liveOpen() const { return _liveOpen; }

signals:
    // Every request that opens a player, as it is handed to the screen.
    void opening(const PlayRequest &request);

private:
    Navigator &_nav;
    bool _liveOpen = false;
};
