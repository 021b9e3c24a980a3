/*
 * Ties the id that PlayerRouter opens for live requests to the TvPlayer view.
 */
#include "features/player/screens.h"

#include "features/player/player_router.h"
#include "ui/navigator.h"

namespace player {

void registerScreens(Navigator &nav)
{
    nav.registerScreen(PlayerRouter::tvScreen, Navigator::viewUrl(QStringLiteral("Qz/Player"), QStringLiteral("TvPlayer")));
}

} // namespace player
