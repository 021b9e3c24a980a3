// Where the track menu joins the live player: the audio, subtitle and
// picture sections after the favourite entry, each picked track remembered
// for the channel, and the remembered choices applied when a channel's
// tracks are first known.
#include "features/player/tv_state.h"

#include "features/tracks/tracks.h"
#include "playback/engine.h"

QList<TvMenuEntry> TvState::trackMenuItems()
{
    if (!_e)
        return {};
    const bool radio = hasChannel() && channel().radio;
    QList<TvMenuEntry> out;
    const QList<WinMenuItem> items = winTrackItems(
        *_e, _fit, [this](FitMode::Value fit) { setFit(fit); },
        [this](const QString &kind, const QString &choice) { chooseTrack(kind, choice); }, !radio);
    for (const WinMenuItem &i : items)
        out << TvMenuEntry{i.label, i.icon, i.colour, i.header, i.selected, i.action};
    return out;
}

void TvState::_applyRememberedTracks()
{
    if (!_e || !hasChannel())
        return;
    tracks::applyChannelTracks(*_e, _store, _req.profileKey, channelId());
}
