/*
 * Ties the ids of the sign-in screens to their QML views, so that the other code can open them
 * through the navigator by id alone.
 */
#include "features/signin/screens.h"

#include "ui/navigator.h"

namespace signin {

void registerScreens(Navigator &nav)
{
    nav.registerScreen(loginScreen, Navigator::viewUrl(QStringLiteral("Qz/Signin"), QStringLiteral("LoginScreen")));
    nav.registerScreen(inputScreen, Navigator::viewUrl(QStringLiteral("Qz/Signin"), QStringLiteral("InputPage")));
    nav.registerScreen(activateScreen,
                       Navigator::viewUrl(QStringLiteral("Qz/Signin"), QStringLiteral("ActivateScreen")));
}

} // namespace signin
