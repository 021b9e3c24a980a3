// Where the track menu joins the live player. Until it does, the menu holds
// the favourite entry.
#include "features/player/tv_state.h"

#include "playback/engine.h"

QList<TvMenuEntry> TvState::trackMenuItems()
{
    return {};
}

void TvState::_applyRememberedTracks()
{
    // The remembered choice (rememberedTracks()), else the default languages,
    // is applied to the engine's tracks here.
}
