/*
 * Ties two screen names to the Qz/Vod views EpisodesScreen and VodPlayer, so that the navigator
 * can open them by name.
 */
#include "features/vod/screens.h"

#include "features/player/player_router.h"
#include "ui/navigator.h"

namespace vod {

void registerScreens(Navigator &nav)
{
    nav.registerScreen(episodesScreen, Navigator::viewUrl(QStringLiteral("Qz/Vod"), QStringLiteral("EpisodesScreen")));
    nav.registerScreen(PlayerRouter::vodScreen, Navigator::viewUrl(QStringLiteral("Qz/Vod"), QStringLiteral("VodPlayer")));
}

} // namespace vod
