#include "app/screens.h"

#include "features/diagnostics/screens.h"
#include "features/parental/screens.h"
#include "features/signin/screens.h"
#include "ui/navigator.h"

namespace qz {

void registerScreens(Navigator &nav)
{
    nav.registerScreen(homeScreen, Navigator::viewUrl(QStringLiteral("Qz"), QStringLiteral("HomeScreen")));
    signin::registerScreens(nav);
    diagnostics::registerScreens(nav);
    parental::registerScreens(nav);
}

} // namespace qz
