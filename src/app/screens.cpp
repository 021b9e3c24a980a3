/*
 * Calls the registration function of each included feature on one navigator, so that start-up can
 * then open screens by name; a new feature adds its call here.
 */
#include "app/screens.h"

#include "features/diagnostics/screens.h"
#include "features/home/screens.h"
#include "features/parental/screens.h"
#include "features/signin/screens.h"
#include "features/updater/screens.h"
#include "features/vod/screens.h"
#include "ui/navigator.h"

namespace qz {

void registerScreens(Navigator &nav)
{
    home::registerScreens(nav);
    signin::registerScreens(nav);
    diagnostics::registerScreens(nav);
    parental::registerScreens(nav);
    updater::registerScreens(nav);
    vod::registerScreens(nav);
}

} // namespace qz
