// Playback failures and their retries, pause and play, full screen, the exit
// box and the hooks of the track and picture menu.
#include "features/player/tv_state.h"

#include "core/diag.h"
#include "core/i18n.h"
#include "core/services.h"
#include "core/store.h"
#include "features/player/player_router.h"
#include "features/tracks/tracks.h"
#include "playback/engine.h"
#include "platform/host_services.h"
#include "provider/xtream_client.h"

// Failures of a shifted stream are handed to _failShifted() and do not count here. For a live one
// the count decides both when the failure is shown and when retrying ends.
void TvState::_fail(const QString &message)
{
    if (shifted()) {
        _failShifted(message);
        return;
    }
    // An error, or the end of a live stream: both are retried.
    ++_failCount;
    Diag::add(QStringLiteral("win fail %1: %2").arg(_failCount).arg(message));
    // While the player is not shown, the failure is counted and logged, but no retry is scheduled.
    if (!shown())
        return;
    if (_failCount >= failShownFrom && !_failed) {
        _failed = true;
        redraw();
    }
    // Failure number maxRetries still starts the timer; the one after it does not.
    if (_failCount > maxRetries)
        return;
    _retryTimer.stop();
    _retryTimer.start(retryMs);
}

// Everything is checked again at the time of the call, since the channel, the engine or the client
// may have gone after the failure.
void TvState::retry()
{
    if (!hasChannel() || !shown() || !_e || !_client)
        return;
    // A shifted stream is tried once more at the same address.
    _e->open(shifted() ? _archiveUrl : _client->liveUrl(channelId()), true);
}

void TvState::_playPause()
{
    if (!_e)
        return;
    if (_e->playing()) {
        // The moment of pausing, in milliseconds, is kept only for a live stream whose channel has
        // catch-up; a shifted stream leaves the mark alone.
        if (!shifted() && hasChannel() && isCatchup(channel()))
            _pauseMark = now();
        // On resuming, _resumeFromPause() is tried first; only when it declines is the mark
        // cleared and the engine simply told to play.
        _e->pause();
    } else if (!_resumeFromPause()) {
        _pauseMark = 0;
        _e->play();
    }
    _showInfo();
}

void TvState::_fullscreen()
{
    Host::get().toggleFullScreen();
}

void TvState::exitApp()
{
    Diag::add(QStringLiteral("win exit"));
    _router.exitApp(0);
}

void TvState::setFit(FitMode::Value fit)
{
    if (fit == _fit)
        return;
    _fit = fit;
    redraw();
}

void TvState::_openMenu()
{
    _closeFan();
    _infoTimer.stop();
    _infoOn = false;
    _menuOn = true;
    // Built anew at every opening from the engine's lists as they are now.
    QList<WinMenuItem> rows;
    for (const TvMenuEntry &e : _menuItems())
        rows << WinMenuItem{e.label, e.icon, e.colour, e.header, e.selected, e.action};
    // Deleted later rather than at once, so that a handler of the old menu that is still running
    // can finish.
    if (_menu)
        _menu->deleteLater();
    _menu = new WinMenuState(std::move(rows), [this] { _closeMenu(); }, this);
    redraw();
}

void TvState::_closeMenu()
{
    _menuOn = false;
    // _menu is emptied before close() is called: should close() run the callback given in
    // _openMenu(), the nested call finds no menu and does not close it twice.
    if (WinMenuState *m = std::exchange(_menu, nullptr)) {
        m->close();
        m->deleteLater();
    }
    redraw();
    emit focusWanted();
}

QList<TvMenuEntry> TvState::_menuItems()
{
    QList<TvMenuEntry> items;
    if (hasChannel() && !_req.profileKey.isEmpty()) {
        const qint64 id = channelId();
        const bool fav = _favs.contains(id);
        // The id is captured when the menu is built, so the entry acts on the channel its label
        // was made for, even if another one plays by then.
        items << TvMenuEntry{_services.texts().t(fav ? QStringLiteral("fav_del") : QStringLiteral("fav_add")),
                             tracks::favIcon, QColor(0xFF, 0xC8, 0x57), false, false, [this, id] {
                                 _store.toggleFavorite(_req.profileKey, id);
                                 // Read back after the store changed, so that _favs agrees with it
                                 // before the redraw.
                                 reloadFavs();
                                 redraw();
                             }};
    }
    items << trackMenuItems();
    return items;
}

// Without a profile key nothing is stored, and rememberedTracks() likewise finds nothing.
void TvState::chooseTrack(const QString &kind, const QString &choice)
{
    if (hasChannel() && !_req.profileKey.isEmpty())
        _store.setChTrack(_req.profileKey, channelId(), kind, choice);
}

// Searches the profile's entries for the current channel; no entry gives nullopt, not an empty
// choice.
std::optional<Store::ChTrack> TvState::rememberedTracks() const
{
    if (!hasChannel() || _req.profileKey.isEmpty())
        return std::nullopt;
    const qint64 id = channelId();
    for (const Store::ChTrack &t : _store.chTracks(_req.profileKey)) {
        if (t.id == id)
            return t;
    }
    return std::nullopt;
}
